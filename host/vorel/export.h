// Symbol visibility of the framework library (see galyxbase/export.h).
#pragma once

#define VOREL_API __attribute__((visibility("default")))
