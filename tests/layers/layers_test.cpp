// The include layers of app/: the program's own tree, then a table of include forms in a
// tree of stubs, and the check's own failures.
#include "checker/LayerCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the check on the tree LQ_APP_DIR names; both lists must come back empty, and each is
// printed whole so that one failure shows every offending include and every error at once.
TEST(Layers, EveryIncludeOfTheProgramStaysInItsLayer) {
    const lqlayers::Result r = lqlayers::Check(LQ_APP_DIR);
    EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
    EXPECT_TRUE(r.violations.empty()) << ::testing::PrintToString(r.violations);
}

// A tree of app/ folders holding one stub header each, and the headers the cases name.
class LayerTree : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX of the template in place, so the string's own buffer is passed
    // and then taken as base; each run gets its own fresh folder.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "lqlayers-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        base = tmpl;
        app = base / "app";
        // Each of the nine folders gets a Stub.h, because the check counts a folder without
        // sources as an error and the case tests expect no errors.
        for (const char* f : {"device", "platform", "main", "shared", "thresholds", "config", "status",
                              "downloads", "program"}) {
            fs::create_directories(app / f);
            write(std::string(f) + "/Stub.h", "#pragma once\n");
        }
        // The headers the cases include. status/NotYetThere.h is not among them, so its case shows
        // that an include is refused by the folder it lands in even when the target does not
        // exist.
        for (const char* h : {"main/frmBancos.h", "main/Services.h", "config/ConfigPage.h", "status/frmAD.h",
                              "thresholds/frmModulo.h", "shared/SetWrites.h", "platform/Form.h",
                              "device/Registers.h", "downloads/Zip.h"})
            write(h, "#pragma once\n");
    }
    // Owner rights on base are added back before removing it. The error_code overloads keep
    // cleanup from throwing when a case has already removed app, since the error test calls this
    // between its cases.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base, ec);
    }
    // The path is taken relative to app, and the parent folder must already exist. Otherwise the
    // stream fails without a word and no file is written.
    void write(const std::string& rel, const std::string& text) {
        std::ofstream(app / rel) << text;
    }

    fs::path base;
    fs::path app;
};

TEST_F(LayerTree, EveryIncludeFormIsHeldToItsFoldersRule) {
    struct Case {
        const char* file;
        const char* line;
        bool refused;
    };
    const Case cases[] = {
        // A page folder sees no other page folder, however the path is spelled.
        {"status/Probe.cpp", "#include \"../config/ConfigPage.h\"", true},
        {"status/Probe.cpp", "#include <../config/ConfigPage.h>", true},
        {"status/Probe.cpp", "#include \"config/ConfigPage.h\"", true},
        {"status/Probe.cpp", "#include <config/ConfigPage.h>", true},
        {"status/Probe.cpp", "  #  include   \"status/../config/ConfigPage.h\"", true},
        {"status/Probe.cpp", "#include \"./../status/../config/ConfigPage.h\"", true},
        {"status/sub/Probe.cpp", "#include \"../../config/ConfigPage.h\"", true},
        {"config/Probe.cpp", "#include \"../../app/status/frmAD.h\"", true},
        {"thresholds/Probe.h", "#include <downloads/Zip.h>", true},
        {"downloads/Probe.cpp", "#include \"thresholds/frmModulo.h\"", true},
        {"config/Probe.cpp", "#include \"../config/../status/NotYetThere.h\"", true},
        // The main window's header: main/ and program/ alone.
        {"thresholds/Probe.cpp", "#include <main/frmBancos.h>", true},
        {"config/Probe.cpp", "#include \"main/frmBancos.h\"", true},
        {"status/Probe.cpp", "#include \"../main/frmBancos.h\"", true},
        {"shared/Probe.cpp", "#include \"main/frmBancos.h\"", true},
        {"program/Probe.cpp", "#include \"main/frmBancos.h\"", false},
        {"main/Probe.cpp", "#include \"frmBancos.h\"", false},
        // A lower folder never sees a higher one.
        {"shared/Probe.cpp", "#include \"thresholds/frmModulo.h\"", true},
        {"main/Probe.cpp", "#include \"shared/SetWrites.h\"", true},
        {"main/Probe.cpp", "#include <config/ConfigPage.h>", true},
        {"platform/Probe.cpp", "#include \"main/Services.h\"", true},
        {"platform/Probe.cpp", "#include \"../shared/SetWrites.h\"", true},
        {"device/Probe.h", "#include \"platform/Form.h\"", true},
        {"main/Probe.cpp", "#include \"program/Stub.h\"", true},
        {"status/Probe.cpp", "#include <program/Stub.h>", true},
        // What each folder may see.
        {"status/Probe.cpp", "#include \"main/Services.h\"", false},
        {"status/Probe.cpp", "#include \"frmAD.h\"", false},
        {"status/Probe.cpp", "#include \"./../status/frmAD.h\"", false},
        {"config/Probe.cpp", "#include \"ConfigPage.h\"", false},
        {"thresholds/Probe.cpp", "#include \"shared/SetWrites.h\"", false},
        {"shared/Probe.cpp", "#include <platform/Form.h>", false},
        {"main/Probe.cpp", "#include \"device/Registers.h\"", false},
        {"device/Probe.h", "#include \"Registers.h\"", false},
        {"program/Probe.cpp", "#include \"config/ConfigPage.h\"", false},
        {"program/Probe.cpp", "#include <downloads/Zip.h>", false},
        // Outside the rules: Qt, the C++ library, the serial library.
        {"platform/Probe.cpp", "#include <QWidget>", false},
        {"device/Probe.h", "#include <cstdint>", false},
        {"main/Probe.cpp", "#include <rtuwire.h>", false},
    };
    // The whole tree is checked for each case. The stub headers include nothing, so every
    // violation comes from the probe. The probe is removed afterwards so that no case sees
    // another's file.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        fs::create_directories((app / c.file).parent_path());
        write(c.file, std::string("#pragma once\n") + c.line + "\n");
        const lqlayers::Result r = lqlayers::Check(app);
        EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
        // This is an ASSERT, so that violations[0] below is only read when exactly one violation
        // exists.
        ASSERT_EQ(r.violations.size(), c.refused ? 1u : 0u) << ::testing::PrintToString(r.violations);
        if (c.refused) {
            // rfind(prefix, 0) == 0 is a starts-with test. For "status/Probe.cpp" the violation
            // must begin with "status/Probe.cpp:2: ".
            EXPECT_EQ(r.violations[0].rfind(std::string(c.file) + ":2: ", 0), 0u) << r.violations[0];
        }
        fs::remove(app / c.file);
    }
}

// The untouched stub tree must pass first, so each error below comes from the single change its
// case makes.
TEST_F(LayerTree, TheCheckFailsOnAnErrorOfItsOwn) {
    ASSERT_TRUE(lqlayers::Check(app).ok());
    struct Case {
        const char* what;
        void (*make)(const fs::path& app);
        const char* names;
    };
    const Case cases[] = {
        {"a missing folder", [](const fs::path& a) { fs::remove_all(a / "status"); }, "status"},
        {"a folder without a rule", [](const fs::path& a) { fs::create_directories(a / "extra"); }, "extra"},
        {"a folder without sources", [](const fs::path& a) {
             // Removing and recreating the folder leaves downloads empty; its Stub.h is gone.
             fs::remove_all(a / "downloads");
             fs::create_directories(a / "downloads");
         }, "downloads"},
        {"a file that cannot be read",
         [](const fs::path& a) { fs::create_symlink(a / "nowhere.h", a / "config" / "Dangling.h"); }, "Dangling.h"},
        {"a source name that is not a file", [](const fs::path& a) { fs::create_directories(a / "shared" / "x.h"); },
         "x.h"},
        {"no app folder at all", [](const fs::path& a) { fs::remove_all(a); }, "app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree in a new temporary folder for each case, so changes never pile up. For
        // example, the status folder removed by the first case exists again for the second.
        TearDown();
        SetUp();
        c.make(app);
        const lqlayers::Result r = lqlayers::Check(app);
        ASSERT_FALSE(r.errors.empty());
        // Only the first error is checked for the name of the broken part; in each case that
        // change is the tree's only fault.
        EXPECT_NE(r.errors[0].find(c.names), std::string::npos) << r.errors[0];
        EXPECT_FALSE(r.ok());
    }
}

}  // namespace
