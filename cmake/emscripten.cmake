# WebAssembly with Debian's Emscripten (package emscripten), for the web/
# project: Emscripten's own toolchain file, as emcmake would pass it.
set(RONDEL_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Emscripten's folder (emcc and its cmake/)")
include(${RONDEL_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
