// The inputs a collection run takes: files as given, and the DV files a folder
// holds.
#pragma once

#include <string>
#include <vector>

namespace tessivox::stream {

struct ListedInput {
    std::string path;   // as given, or FOLDER/ENTRY
    std::string error;  // a folder that cannot be read or holds no DV file; "" otherwise
};

// Whether a folder's entry is taken: .dv, .dif, .avi, .mov or .mkv in any case,
// not hidden (the tool's temporary files are).
bool IsDvFileName(const std::string& name);

// Each argument that names a folder becomes its DV files (IsDvFileName; files
// and symlinks to files, not subfolders), sorted by name; any other argument
// is taken as it is, to be opened (or refused) by its run.
std::vector<ListedInput> ListInputs(const std::vector<std::string>& args);

}  // namespace tessivox::stream
