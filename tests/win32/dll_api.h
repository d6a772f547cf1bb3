// The exports of tessivox.dll, found with LoadLibrary and GetProcAddress.
#pragma once

// Address of an export by its decorated name; aborts when it is missing.
void* ResolveExport(const char* decoratedName);
