// Symbol export for the C interface of the shared library.
#pragma once

#if defined(_WIN32)
#define HALVEX_EXPORT extern "C" __declspec(dllexport)
#else
#define HALVEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif
