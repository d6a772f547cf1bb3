#include "stream/input/input_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace tessivox::stream {

namespace fs = std::filesystem;

bool IsDvFileName(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    std::string ext = fs::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".dv" || ext == ".dif" || ext == ".avi" || ext == ".mov" || ext == ".mkv";
}

namespace {

// A folder's DV files, sorted; `error` says why there are none.
std::vector<std::string> DvFilesOf(const std::string& folder, std::string& error) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code fileEc;
        if (IsDvFileName(name) && fs::is_regular_file(it->path(), fileEc)) names.push_back(name);
    }
    if (ec) {
        error = "cannot read the folder " + folder + ": " + ec.message();
        return {};
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) error = folder + " holds no .dv, .dif, .avi, .mov or .mkv file";
    return names;
}

}  // namespace

std::vector<ListedInput> ListInputs(const std::vector<std::string>& args) {
    std::vector<ListedInput> out;
    for (const std::string& arg : args) {
        std::error_code ec;
        if (arg == "-" || !fs::is_directory(arg, ec)) {
            out.push_back({arg, ""});
            continue;
        }
        std::string error;
        const std::vector<std::string> names = DvFilesOf(arg, error);
        if (names.empty()) out.push_back({arg, error});
        for (const std::string& name : names) out.push_back({(fs::path(arg) / name).string(), ""});
    }
    return out;
}

}  // namespace tessivox::stream
