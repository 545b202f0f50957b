#pragma once

// Removal of a folder tree that this user made, by descriptors: no symbolic link on the way
// is followed, and folders without write or search permission (a read-only extraction) are
// opened up first. Plain POSIX calls, so the image tools stay small.
namespace TreeRemoval {

// Removes every entry inside the folder open at `folderFd`, leaving the folder itself.
// Returns 0, or the first errno met (the removal goes on past it).
int removeContents(int folderFd);

// Removes the entry `name` of the folder open at `parentFd`, whatever it is, with its
// contents. Returns 0, or the first errno met.
int removeEntry(int parentFd, const char* name);

} // namespace TreeRemoval
