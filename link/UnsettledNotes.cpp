// SPDX-License-Identifier: MIT
#include "link/UnsettledNotes.h"

#include "platform/PrivateFolder.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace camlink {

namespace {

namespace fs = std::filesystem;

fs::path NotesFolder()
{
    return fs::path(PrivateRuntimeFolder());
}

// One note per device, whatever name it was opened by.
fs::path NotePath(const std::string& device)
{
    const fs::path folder = NotesFolder();
    // Without a folder the path is empty, which both callers take as having no notes.
    if (folder.empty())
        return {};
    std::error_code error;
    // Links are resolved, so a link and its target share one note.
    std::string name = fs::weakly_canonical(fs::path(device), error).generic_string();
    if (error)
        name = device;
    // "/dev/ttyUSB0" ends up as "_dev_ttyUSB0". The cast matters: isalnum is undefined for
    // negative char values.
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'))
            c = '_';
    return folder / ("skarvelo-unsettled" + name);
}

std::int64_t NowMs()
{
    // The wall clock is used because another process, perhaps after a restart, compares the value.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

void LeaveUnsettledNote(const std::string& device, std::int64_t forMs)
{
    const fs::path path = NotePath(device);
    if (path.empty())
        return;
    // Written aside and renamed, so that a reader sees a whole note or none.
    fs::path aside = path;
    aside += ".new";
    {
        // The inner scope closes the file, so its text is written out before the rename.
        std::ofstream file(aside, std::ios::trunc);
        // The note holds its end time, not its length.
        if (!(file << NowMs() + forMs << '\n'))
            return;
    }
    std::error_code error;
    fs::rename(aside, path, error);
    if (error)
        fs::remove(aside, error);
}

bool TakeUnsettledNote(const std::string& device)
{
    const fs::path path = NotePath(device);
    if (path.empty())
        return false;
    std::int64_t until = 0;
    {
        std::ifstream file(path);
        if (!(file >> until))
            return false;
    }
    std::error_code error;
    // Removal comes before the time check, so an expired note goes too and a valid one counts for
    // a single open.
    fs::remove(path, error);
    return NowMs() < until;
}

} // namespace camlink
