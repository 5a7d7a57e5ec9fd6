#pragma once
// The fourteen field texts, remembered between runs in the platform's settings of the program
// ($XDG_CONFIG_HOME/veskorad/veskorad.conf on Linux). What is remembered is written on a thread
// of its own, so that a slow or hung folder never holds up the windows; what is read waits for
// the writes before it.

#include <chrono>
#include <functional>
#include <string>

#include "app/command_line.hpp"
#include "plot/style.hpp"
#include "plot/texts.hpp"

// The texts saved last; a field never saved keeps its initial text.
TPanelTexts RememberedFields();
// Saves all fourteen texts: they are written out soon after, off the calling thread.
void RememberFields(const TPanelTexts& texts);
// The fields the windows open with: the remembered ones, each overridden by the command line's.
TPanelTexts FieldsAtStart(const TCommandLine& commandLine);

// The picture style saved last; an option never saved, or saved with a text that no longer
// reads, keeps its default.
TPictureStyle RememberedStyle();
void RememberStyle(const TPictureStyle& style);
// The style the windows open with: the remembered one, with the command line's options over it.
TPictureStyle StyleAtStart(const TCommandLine& commandLine);
// Whether the view's toolbar was shown when the program last ended.
bool RememberedToolbar();
void RememberToolbar(bool shown);
// Whether the view keeps the drawing window fitted.
bool RememberedKeepFitted();
void RememberKeepFitted(bool on);
// Whether plots leave out the samples where a formula fails.
bool RememberedSkipUndefined();
void RememberSkipUndefined(bool on);

// Waits, at most `limit`, until everything remembered so far is written out; false when some
// is not yet. The program calls it before it ends.
bool FlushRememberedSettings(std::chrono::milliseconds limit = std::chrono::seconds(2));

// What runs when settings could not be written, with the reason in a few words (the file, and
// what stands in the way).
void OnRememberFailed(std::function<void(const std::string& reason)> failed);
