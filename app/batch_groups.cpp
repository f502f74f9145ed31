// The batch command's groups.
#include "app/batch_groups.hpp"

#include <cerrno>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "formats/path.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr const char *GROUP_PALETTE = "palette.pal"; // a group's palette file, a folder's palette
constexpr const char *GROUP_NUMBERED = "palette-";   // ... and a run's: palette-1.pal ...
constexpr const char *GROUP_EXTENSION = ".pal";

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The part of -o that a folder of inputs' outputs go to with --per-folder:
// the folder's path less its root, "." and ".." parts ("" for bare names).
static std::string group_subfolder(std::string_view folder) {
    // Empty, "." and ".." parts are dropped, so the result never climbs out of -o or starts at the
    // root: "/srv/../a//b" gives "srv/a/b". Different folders can therefore meet: "../a" and "a"
    // both give "a", and outputs of one name there are refused by batch_check as written twice.
    std::string kept;
    while (!folder.empty()) {
        const size_t slash = folder.find('/');
        const std::string_view part = folder.substr(0, slash);
        // The last part needs its own case: npos + 1 wraps to 0, which would give the same text
        // again and never end.
        folder = slash == std::string_view::npos ? std::string_view() : folder.substr(slash + 1);
        if (part.empty() || part == "." || part == "..") continue;
        if (!kept.empty()) kept += '/';
        kept.append(part);
    }
    return kept;
}

// The folder the group's outputs go to: the input's own with --in-place;
// with --per-folder and -o, the input folder's part of -o; else -o's.
static std::string group_output_folder(const BatchRequest &request, const std::string &image) {
    const std::string_view folder = fmt_path_folder(std::string_view(image));
    // --in-place is tested first, so the input's folder wins whatever -o holds. The null test
    // comes next because a std::string must not be built from a null pointer.
    if (request.in_place) return std::string(folder);
    if (!request.folder) return "";
    if (!request.per_folder) return request.folder;
    const std::string part = group_subfolder(folder);
    return part.empty() ? std::string(request.folder) : fmt_path_join(request.folder, part);
}

// The images cut into folders in the order each first appears (or one part
// of them all without --per-folder), each with the folder's name.
static std::vector<std::pair<std::string, std::vector<size_t>>>
group_folders(const BatchRequest &request) {
    std::vector<std::pair<std::string, std::vector<size_t>>> parts;
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < request.images.size(); i++) {
        const std::string folder =
            request.per_folder ? std::string(fmt_path_folder(std::string_view(request.images[i])))
                               : std::string();
        // emplace leaves an earlier entry alone, so the index it yields is the folder's first
        // place in parts. Folders are compared as text: "a" and "./a" make two parts.
        const auto found = seen.emplace(folder, parts.size());
        if (found.second) parts.push_back({folder, {}});
        parts[found.first->second].second.push_back(i);
    }
    return parts;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int batch_is_grouped(const BatchRequest &request) {
    const bool squeeze_each = request.operation->kind == PalOperationKind::Squeeze &&
                              request.keep_names && request.images.size() > 1;
    return squeeze_each || request.per_folder || request.group_size > 0;
}

std::vector<BatchGroup> batch_groups(const BatchRequest &request) {
    const PalOperation &op = *request.operation;
    std::vector<BatchGroup> groups;
    if (!batch_is_grouped(request)) {
        BatchGroup all;
        for (size_t i = 0; i < request.images.size(); i++)
            all.members.push_back(i);
        groups.push_back(std::move(all));
        return groups;
    }
    // This comes before any cutting by folder or size, so a grouped Squeeze has one image in each
    // group.
    if (op.kind == PalOperationKind::Squeeze) {
        for (size_t i = 0; i < request.images.size(); i++)
            groups.push_back({.members = {i}, .palette = {}, .palette_file = {}, .folder = {}});
        return groups;
    }
    // 0 stands for no cutting: the step is then the whole part, which holds at least one image, so
    // the loop below moves on.
    const size_t size = request.group_size > 0 ? static_cast<size_t>(request.group_size) : 0;
    for (const auto &[folder, images] : group_folders(request)) {
        std::vector<std::vector<size_t>> runs;
        for (size_t at = 0; at < images.size(); at += size ? size : images.size())
            runs.emplace_back(images.begin() + static_cast<std::ptrdiff_t>(at),
                              images.begin() +
                                  static_cast<std::ptrdiff_t>(
                                      std::min(images.size(), at + (size ? size : images.size()))));
        // Only the last run can be shorter than N. With 7 images, N 3 and min_images 2, the runs
        // of 3, 3 and 1 become 3 and 4. The joined run may exceed N: 41 images with N 40 make one
        // run of 41, which batch_start_groups refuses without -q.
        if (op.kind == PalOperationKind::Blend && runs.size() > 1 &&
            static_cast<int>(runs.back().size()) < op.min_images) {
            runs[runs.size() - 2].insert(runs[runs.size() - 2].end(), runs.back().begin(),
                                         runs.back().end());
            runs.pop_back();
        }
        for (size_t r = 0; r < runs.size(); r++) {
            BatchGroup group{.members = runs[r], .palette = {}, .palette_file = {}, .folder = {}};
            // With --per-folder a run's images share one folder, so the first stands for them all.
            if (request.per_folder && !request.in_place && request.folder)
                group.folder = group_output_folder(request, request.images[runs[r].front()]);
            if (request.per_folder && op.default_palette)
                group.palette = fmt_path_join(
                    folder, request.palette ? fmt_path_base(std::string_view(request.palette))
                                            : std::string_view(GROUP_PALETTE));
            if (op.palette_file) {
                // r counts within one folder, so numbers start again at 1 in the next. With N set,
                // even a single run is named palette-1.pal.
                const std::string name = size ? std::string(GROUP_NUMBERED)
                                                    .append(std::to_string(r + 1))
                                                    .append(GROUP_EXTENSION)
                                              : std::string(GROUP_PALETTE);
                group.palette_file = fmt_path_join(
                    group_output_folder(request, request.images[runs[r].front()]), name);
            }
            // batch_start_groups keeps c_str() pointers into these strings, so the finished groups
            // must outlive its requests unchanged.
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

void batch_make_group_folders(const BatchRequest &request, const std::vector<BatchGroup> &groups,
                              std::vector<std::string> *made) {
    const size_t below = request.folder ? std::string_view(request.folder).size() : 0;
    for (const BatchGroup &group : groups) {
        const std::string &folder = group.folder;
        // A folder no longer than -o is -o itself or empty, and needs nothing made.
        if (folder.size() <= below) continue;
        // For -o "out" and the folder "out/a/b", at starts at 3 and the parts tried are "out/a",
        // then "out/a/b".
        for (size_t at = below; at != std::string::npos && at < folder.size();) {
            const size_t slash = folder.find('/', at + 1);
            const std::string part = folder.substr(0, slash);
            // Moved on before the continue below, or an existing level would be tried forever.
            at = slash;
            struct stat info;
            // A level that exists is not added to made, so the removal leaves it alone.
            if (part.empty() || stat(part.c_str(), &info) == 0) continue;
            if (mkdir(part.c_str(), 0777) != 0) break; // the check tells why
            made->push_back(part);
        }
    }
}

void batch_remove_group_folders(const std::vector<std::string> &made) {
    // Parents were added before their subfolders, so going backwards empties each parent first.
    // rmdir fails on a folder that holds anything, and that folder stays.
    for (size_t i = made.size(); i-- > 0;)
        rmdir(made[i].c_str());
}
