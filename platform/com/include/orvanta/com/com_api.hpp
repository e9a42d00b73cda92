#pragma once
// The one place that chooses where the COM and shell declarations come from: the
// system's headers on Windows, the project's own declarations elsewhere. Code of
// the Explorer extension includes this header and nothing system-specific.

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <inspectable.h>
#include <shlwapi.h>
#include <shobjidl.h>
#if __has_include(<weakreference.h>)
#include <weakreference.h>
#else
#include "orvanta/com/weak_reference_declarations.hpp"
#endif
#if __has_include(<roerrorapi.h>)
#include <roerrorapi.h>
#else
extern "C" __declspec(dllimport) BOOL WINAPI RoOriginateErrorW(HRESULT error, UINT length, PCWSTR message);
#endif
#else
#include "orvanta/com/posix_declarations.hpp"
#endif
