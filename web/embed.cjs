// Puts the module (with its loader), the worker's script and the page's script into the page:
// node embed.cjs TEMPLATE MODULE WORKER SCRIPT OUTPUT
'use strict';
const fs = require('fs');
const [template, moduleFile, workerFile, scriptFile, output] = process.argv.slice(2);
const parts = { MODULE: moduleFile, WORKER: workerFile, SCRIPT: scriptFile };
let page = fs.readFileSync(template, 'utf8');
for (const [name, file] of Object.entries(parts)) {
  const text = fs.readFileSync(file, 'utf8');
  if (/<\/script/i.test(text)) throw new Error(`${file} holds '</script', which would end its element in the page`);
  const marker = `/*@${name}@*/`;
  if (!page.includes(marker)) throw new Error(`${template} has no ${marker}`);
  page = page.replace(marker, () => text);
}
fs.writeFileSync(output, page);
