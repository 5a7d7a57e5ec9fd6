#pragma once
// Meshes written to files: OBJ, binary STL, binary PLY with vertex colours, and binary glTF 2.0
// with normals and vertex colours, each from the mesh alone.

#include <string>
#include <string_view>

#include "output/file_write.hpp"
#include "plot/mesh.hpp"

// The mesh's bytes into `out`; false with the reason, or with `out` failed. OBJ, STL and PLY
// hold the mesh's numbers as they are; glTF, whose unit is the metre, a thousandth of them when
// they are millimetres.
bool EncodeObj(const TMesh& mesh, TByteSink& out, std::string& reason);
bool EncodeStl(const TMesh& mesh, TByteSink& out, std::string& reason);
bool EncodePly(const TMesh& mesh, TByteSink& out, std::string& reason);
bool EncodeGlb(const TMesh& mesh, TByteSink& out, std::string& reason);
