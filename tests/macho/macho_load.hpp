// A Mach-O loader for the stand-in host: maps the slice of a macOS plug-in
// that this CPU runs and binds its imports as dyld would, Pd's functions to
// the stand-in host's and libSystem's to the C library's.
#pragma once

#include <string>

/// Loads this CPU's slice of the bundle at `path` (fat or thin) and returns
/// its rondel_tilde_setup, or null with the reason in `error`.
void (*macho_load(const char* path, std::string& error))();
