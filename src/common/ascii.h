// ASCII letters, whatever the locale: names, paths and protocol headers
// are compared byte by byte.
#pragma once

#include <string>

inline bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// text with its ASCII capitals made small.
inline std::string LowerAscii(std::string text)
{
    for (char &c : text)
        c = LowerAscii(c);
    return text;
}

// text with its ASCII small letters made capitals.
inline std::string UpperAscii(std::string text)
{
    for (char &c : text)
        c = UpperAscii(c);
    return text;
}
