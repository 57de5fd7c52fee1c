#pragma once
// The settings section the programming window's values are kept in.
inline constexpr char kProgr[] = "PROGR INSTR";
