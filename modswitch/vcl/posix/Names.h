#pragma once
// How the Posix file routines find Windows-style names on a file system that tells letter case apart: the rules
// alone, over the questions they ask of the file system, so that the routines and their recorded twin in the
// crash-state test (vcl/recorded) follow one set.
#include <functional>
#include <string>
#include <vector>

#include "vcl/FileSystem.h"

namespace vcl::fs::names {

// The components of a name split at backslashes and slashes, empty ones dropped.
std::vector<std::string> SplitComponents(const std::string& name);
bool EqualIgnoringCase(const std::string& a, const std::string& b);
std::string Join(const std::string& dir, const std::string& name);
// The folder part of a native path: "" for a bare name in the current directory.
std::string Parent(const std::string& path);
std::string BaseName(const std::string& path);

struct FileSystemQuestions {
  std::function<bool(const std::string& path)> exists;  // links not followed
  // The names in a folder ("" for the current directory); false when it cannot be read.
  std::function<bool(const std::string& dir, std::vector<std::string>& names)> list;
};

// Each component is looked up exactly first, then among the folder's names ignoring ASCII case; several
// candidates give the smallest, for repeatability. A relative name starts at `start` ("" for the current
// directory).
Resolved Resolve(const AnsiString& name, const std::string& start, const FileSystemQuestions& ask);

// Where MoveNoReplace takes the file at `from` when asked for the name `to`, given both looked up: the native
// path (from.path itself when nothing is to be done), or "" with `error` set when the move is refused: the
// source is missing, the target is no name, or it exists and is not the very same file in other letter case.
std::string MoveTarget(const Resolved& from, const Resolved& to, const AnsiString& toName, int& error);

}  // namespace vcl::fs::names
