// file: URIs, as clients name documents and folders, and the paths they
// stand for. Paths use '/' on every system (Windows takes it too; there a
// '\' is read as '/').
#pragma once

#include <string>

// The path of a file: URI (percent escapes decoded; on Windows a drive as
// "C:/..."), or "" for any other URI.
std::string PathFromUri(const std::string &uri);

// The file: URI of an absolute path.
std::string UriFromPath(const std::string &path);

// path normalised as NormalisePath does on this system, so that two names
// of one file compare equal.
std::string NormalPath(const std::string &path);

// base/relative, or relative alone when it is absolute ("/...", "C:/...").
std::string JoinPath(const std::string &base, const std::string &relative);

// The folder part of path (without its last '/').
std::string FolderOf(const std::string &path);
