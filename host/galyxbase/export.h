// Symbol visibility of the host libraries. Plug-ins are built with hidden
// visibility by default; host types they use must keep one identity (type
// information, vtables) across the shared-library boundary.
#pragma once

#define GALYXBASE_API __attribute__((visibility("default")))
