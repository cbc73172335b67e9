// The path helpers on the library's '\' paths.
#include <gtest/gtest.h>

#include <string>

#include "app/logic/path_helpers.h"

namespace {

// Pairs an input path with its expected result. Three of the tests below share it.
struct PathCase {
    const wchar_t* input;
    const wchar_t* expected;
};

// GetParentFolder keeps the separator after the folder. A bare root such as "C:\" has no parent
// and gives an empty string. So does a name with no separator at all. UNC paths work the same way.
TEST(PathHelpers, ParentFolderKeepsItsSeparator) {
    const PathCase cases[] = {
        {L"C:\\a\\b.zip", L"C:\\a\\"},
        {L"C:\\a\\b\\", L"C:\\a\\"},  // one trailing separator goes first
        {L"C:\\a\\b\\\\", L"C:\\a\\b\\"},
        {L"C:\\", L""},
        {L"b.zip", L""},
        {L"", L""},
        {L"\\\\server\\share\\x.zip", L"\\\\server\\share\\"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(GetParentFolder(c.input), c.expected) << "input: " << c.input;
    }
}

// GetBaseName also splits on '/'. It drops only the last extension, so "b.tar.gz" gives "b.tar". A
// name that is all extension, such as ".hidden", gives an empty string.
TEST(PathHelpers, BaseNameDropsFolderAndLastExtension) {
    const PathCase cases[] = {
        {L"C:\\a\\b.tar.gz", L"b.tar"},
        {L"C:\\a\\b", L"b"},
        {L"C:\\a.d\\b", L"b"},  // a dot in a folder is no extension
        {L"C:/a/b.zip", L"b"},
        {L"x.y.z", L"x.y"},
        {L"C:\\a\\.hidden", L""},
        {L"C:\\a\\", L""},
        {L"C:\\a\\\uD55C\uAE00.zip", L"\uD55C\uAE00"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(GetBaseName(c.input), c.expected) << "input: " << c.input;
    }
}

// GetFileNamePart splits on '\', '/' and '|'. The '|' case is an archive path followed by an entry
// inside it.
TEST(PathHelpers, FileNamePartAfterAnySeparator) {
    const PathCase cases[] = {
        {L"C:\\a\\b.zip", L"b.zip"}, {L"a/b", L"b"},    {L"arc.7z|inner.txt", L"inner.txt"},
        {L"plain", L"plain"},        {L"C:\\a\\", L""}, {L"", L""},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(GetFileNamePart(c.input), c.expected) << "input: " << c.input;
    }
}

// JoinPath adds a '\' only when the folder lacks one, and strips at most one leading separator
// from the name. An empty folder therefore yields a path that begins with '\'.
TEST(PathHelpers, JoinPathPutsExactlyOneSeparator) {
    struct JoinCase {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* expected;
    };
    const JoinCase cases[] = {
        {L"C:\\a", L"b", L"C:\\a\\b"},
        {L"C:\\a\\", L"b", L"C:\\a\\b"},
        {L"C:\\a", L"\\b", L"C:\\a\\b"},
        {L"C:\\a\\", L"\\b", L"C:\\a\\b"},
        {L"C:\\a", L"\\", L"C:\\a\\"},        // a name of just "\" becomes empty
        {L"C:\\a", L"\\\\b", L"C:\\a\\\\b"},  // only one leading separator goes
        {L"", L"b", L"\\b"},
    };
    for (const JoinCase& c : cases) {
        EXPECT_EQ(JoinPath(c.folder, c.name), c.expected)
            << "folder: " << c.folder << " name: " << c.name;
    }
}

}  // namespace
