// The one message of every table that grows, when memory ran out.
#pragma once

// An array, so that the driver can tell it from other messages by address.
inline constexpr char kOutOfMemory[] = "Out of memory";
