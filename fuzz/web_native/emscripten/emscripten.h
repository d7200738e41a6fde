// emscripten.h for the web module's sources built natively (the web_module
// fuzz target): what would be JavaScript is a C function the target
// defines, and exports need no marking.
#ifndef XWD_FUZZ_WEB_NATIVE_EMSCRIPTEN_H
#define XWD_FUZZ_WEB_NATIVE_EMSCRIPTEN_H

#define EMSCRIPTEN_KEEPALIVE
// The JavaScript body is dropped; the declaration stays, with C linkage so
// that the target's definition is found from any namespace.
#define EM_JS(returns, name, parameters, ...) extern "C" returns name parameters

#endif // XWD_FUZZ_WEB_NATIVE_EMSCRIPTEN_H
