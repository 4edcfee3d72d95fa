// What the workspace reads of the file system, behind one small interface,
// so that the engine's tests can give it files of their own; RealDisk
// reads the real one, through the platform's calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Disk {
public:
    virtual ~Disk() = default;
    // The modification time (ns) and size of the regular file at path;
    // false when it is missing or no regular file.
    virtual bool Stamp(const std::string &path, int64_t *mtime, int64_t *size) = 0;
    // Appends the bytes of the file at path to *text; false when it cannot
    // be read.
    virtual bool Read(const std::string &path, std::string *text) = 0;
    // The regular files below folder whose names end in one of suffixes (in
    // any case), folders whose names begin with a dot skipped; a folder that
    // cannot be read is passed over.
    virtual std::vector<std::string> FilesBelow(const std::string &folder, const std::vector<std::string> &suffixes) = 0;
    // The same, of folder itself only (no folder below it).
    virtual std::vector<std::string> FilesIn(const std::string &folder, const std::vector<std::string> &suffixes) = 0;
    // The absolute path of the existing file or folder at path with every
    // link followed, or "".
    virtual std::string RealPath(const std::string &path) = 0;
};

class RealDisk : public Disk {
public:
    bool Stamp(const std::string &path, int64_t *mtime, int64_t *size) override;
    bool Read(const std::string &path, std::string *text) override;
    std::vector<std::string> FilesBelow(const std::string &folder, const std::vector<std::string> &suffixes) override;
    std::vector<std::string> FilesIn(const std::string &folder, const std::vector<std::string> &suffixes) override;
    std::string RealPath(const std::string &path) override;
};
