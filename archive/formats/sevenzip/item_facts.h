// What the codec library's item properties say beyond name and size, and what the bridge makes
// of the listing where a handler reads a format short (TAR records that are no files, PAX sparse
// files, ISO Rock Ridge names and relocated folders).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sevenzip {

// A TAR record kind (the type flag, the first word of the handler's characteristics) that holds
// no file of its own: a GNU volume label ('V'), Solaris ACLs ('A'), extended attributes ('E')
// and inode metadata ('I'). Such records would otherwise come out as files named after the
// label or after the folder they describe.
bool IsTarMetadataRecord(const wchar_t* characteristics);

// A PAX sparse file (format 1.0) as the handler lists it: a stand-in name, the stored map and
// data as its size. The real name and size are in the PAX records the handler passes on.
struct SPaxSparse {
    bool sparse = false;
    std::string name;       // UTF-8, as the PAX record holds it; empty when not given
    uint64_t realSize = 0;  // 0 when not given
};
SPaxSparse ReadPaxSparse(const wchar_t* paxRecords);

// One listed item for the ISO passes below.
struct SIsoItem {
    std::wstring name;  // '\' separated
    bool folder = false;
    uint64_t size = 0;
    bool hidden = false;     // set: not to be listed
    bool ambiguous = false;  // set: its name is shared with another file
};

// Rock Ridge relocation: a folder deeper than ISO 9660 allows is stored under rr_moved (or
// .rr_moved) at the top, and an empty file stands at its place. The handler lists both as they
// are stored; the folder is put back in place of its stand-in, which is hidden with the emptied
// relocation folder.
void PutBackRelocatedFolders(std::vector<SIsoItem>& items);

// Files that share one full name: the handler cut names that Rock Ridge continues in another
// record, and the files behind them cannot be told apart. Each is marked ambiguous.
void MarkSharedNames(std::vector<SIsoItem>& items);

}  // namespace sevenzip
