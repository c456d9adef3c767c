#include "LayerCheck.h"

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace lqlayers {

namespace {

// Each folder and the folders it may include, itself among them.
const std::map<std::string, std::set<std::string>>& Rules() {
    static const std::map<std::string, std::set<std::string>> rules = [] {
        std::map<std::string, std::set<std::string>> r;
        const std::set<std::string> base = {"device", "platform", "main", "shared"};
        r["device"] = {"device"};
        r["platform"] = {"device", "platform"};
        r["main"] = {"device", "platform", "main"};
        r["shared"] = base;
        for (const char* page : {"thresholds", "config", "status", "downloads"}) {
            r[page] = base;
            r[page].insert(page);
        }
        r["program"] = base;
        for (const char* f : {"thresholds", "config", "status", "downloads", "program"})
            r["program"].insert(f);
        return r;
    }();
    return rules;
}

// The main window's header, and the folders that may include it.
const char* const kMainWindow = "main/frmBancos.h";
const std::set<std::string> kMainWindowSeenBy = {"main", "program"};

bool IsSource(const fs::path& p) {
    static const std::set<std::string> ext = {".h", ".hpp", ".cpp", ".cc", ".c", ".inl"};
    return ext.count(p.extension().string()) != 0;
}

// The folder of appRoot a normalised path lies in, with the path below appRoot; empty when
// the path is outside appRoot.
std::pair<std::string, std::string> FolderOf(const fs::path& appRoot, const fs::path& p) {
    const fs::path rel = p.lexically_normal().lexically_relative(appRoot);
    if (rel.empty() || *rel.begin() == ".." || *rel.begin() == ".")
        return {};
    return {rel.begin()->string(), rel.generic_string()};
}

// Where an include lands: a file beside the including one, as the file system finds it;
// else the path below appRoot when it names a folder with a rule; else the path beside the
// including file, normalised, when that lies in such a folder (a file that is not there
// yet). Empty folder: outside the rules (Qt, the C++ library, rtuwire).
std::pair<std::string, std::string> Resolve(const fs::path& appRoot, const fs::path& file,
                                            const std::string& target) {
    const fs::path spelled(target);
    std::error_code ec;
    if (spelled.is_absolute()) {
        const fs::path c = fs::weakly_canonical(spelled, ec);
        return FolderOf(appRoot, ec ? spelled : c);
    }
    const fs::path beside = file.parent_path() / spelled;
    if (fs::exists(beside, ec)) {
        const fs::path c = fs::canonical(beside, ec);
        if (!ec)
            return FolderOf(appRoot, c);
    }
    for (const fs::path& p : {appRoot / spelled, beside}) {
        auto f = FolderOf(appRoot, p);
        if (Rules().count(f.first))
            return f;
    }
    return {};
}

}  // namespace

Result Check(const fs::path& root) {
    Result r;
    std::error_code ec;
    const fs::path appRoot = fs::canonical(root, ec);
    if (ec || !fs::is_directory(appRoot, ec)) {
        r.errors.push_back(root.string() + ": not a folder");
        return r;
    }
    for (const auto& [folder, _] : Rules())
        if (!fs::is_directory(appRoot / folder, ec))
            r.errors.push_back((appRoot / folder).string() + ": missing folder");
    for (fs::directory_iterator it(appRoot, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory() && !Rules().count(it->path().filename().string()))
            r.errors.push_back(it->path().string() + ": a folder without a layer rule");
    if (ec)
        r.errors.push_back(appRoot.string() + ": " + ec.message());

    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]*)[>"])");
    for (const auto& [folder, sees] : Rules()) {
        const fs::path dir = appRoot / folder;
        if (!fs::is_directory(dir, ec))
            continue;
        int sources = 0;
        fs::recursive_directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const fs::path p = it->path();
            if (!IsSource(p))
                continue;
            ++sources;
            std::ifstream in(p);
            std::error_code fe;
            if (!fs::is_regular_file(p, fe) || !in) {
                r.errors.push_back(p.string() + ": cannot be read");
                continue;
            }
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                std::smatch m;
                if (!std::regex_search(line, m, include))
                    continue;
                const auto [to, path] = Resolve(appRoot, p, m[2].str());
                if (to.empty())
                    continue;
                std::string why;
                if (!sees.count(to))
                    why = folder + "/ may not see " + to + "/";
                else if (path == kMainWindow && !kMainWindowSeenBy.count(folder))
                    why = "only main/ and program/ include the main window";
                if (!why.empty()) {
                    std::ostringstream s;
                    s << p.lexically_relative(appRoot).generic_string() << ':' << n << ": " << m[0].str()
                      << " (" << why << ')';
                    r.violations.push_back(s.str());
                }
            }
            if (in.bad())
                r.errors.push_back(p.string() + ": read failed");
        }
        if (ec)
            r.errors.push_back(dir.string() + ": " + ec.message());
        else if (sources == 0)
            r.errors.push_back(dir.string() + ": no source files");
    }
    return r;
}

}  // namespace lqlayers
