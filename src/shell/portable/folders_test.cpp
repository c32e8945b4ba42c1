/*
 * Checks folder resolution in three ways. Hand-made snapshots go through resolve_folder and
 * resolve_autostart_folder, so those cases do not depend on the machine's own variables. One test
 * takes the real snapshot of the running test program. The last builds a small install tree in the
 * temporary folder and changes it step by step while asking find_web_process_folder again, so the
 * order of its steps matters.
 */
#include "shell/portable/folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace mirvane::shell {
namespace {

TEST(ResolveFolder, XdgVariablesWhenAbsoluteElseTheHomeDefaults) {
  struct Case {
    const char* name;
    FolderEnvironment env;
    Folder which;
    const char* want;  // nullptr: "unknown path"
  };
  // The values follow the field order of FolderEnvironment: home, data, cache, config, program.
  // installed_data is left out and stays unset.
  const FolderEnvironment home_only{"/home/ana", std::nullopt, std::nullopt, std::nullopt,
                                    "/opt/mirvane/mirvane"};
  const FolderEnvironment xdg{"/home/ana", "/data", "/cache", "/config", "/opt/m/mirvane"};
  // Has an empty and a relative variable beside a good home, so the home defaults must be used. It
  // also has no program, which makes the Resource case fail.
  const FolderEnvironment bad_xdg{"/home/ana", "", "relative/cache", "rel", std::nullopt};
  const FolderEnvironment no_home{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt};
  // The relative home must be refused for AppData, while LocalData still resolves because its
  // absolute cache variable needs no home.
  const FolderEnvironment relative_home{"ana", std::nullopt, "/cache", std::nullopt,
                                        std::nullopt};
  // The program alone would give /usr/bin, so the expected /usr/share/mirvane shows that the
  // installed data folder is asked first.
  FolderEnvironment installed = home_only;
  installed.program = "/usr/bin/mirvane";
  installed.installed_data = "/usr/share/mirvane";
  FolderEnvironment installed_only = no_home;
  installed_only.installed_data = "/opt/m/share/mirvane";
  // A relative data folder is passed over and the program's own folder, /opt/mirvane, is the
  // answer.
  FolderEnvironment relative_installed = home_only;
  relative_installed.installed_data = "share/mirvane";
  const Case cases[] = {
      {"app data default", home_only, Folder::AppData, "/home/ana/.local/share/com.mirvane.app"},
      {"local data default", home_only, Folder::LocalData, "/home/ana/.cache/com.mirvane.app"},
      {"resource", home_only, Folder::Resource, "/opt/mirvane"},
      {"app data xdg", xdg, Folder::AppData, "/data/com.mirvane.app"},
      {"local data xdg", xdg, Folder::LocalData, "/cache/com.mirvane.app"},
      {"empty xdg ignored", bad_xdg, Folder::AppData, "/home/ana/.local/share/com.mirvane.app"},
      {"relative xdg ignored", bad_xdg, Folder::LocalData, "/home/ana/.cache/com.mirvane.app"},
      {"no program", bad_xdg, Folder::Resource, nullptr},
      {"no home", no_home, Folder::AppData, nullptr},
      {"relative home", relative_home, Folder::AppData, nullptr},
      {"xdg without home", relative_home, Folder::LocalData, "/cache/com.mirvane.app"},
      {"installed data first", installed, Folder::Resource, "/usr/share/mirvane"},
      {"installed data without program", installed_only, Folder::Resource,
       "/opt/m/share/mirvane"},
      {"relative installed data ignored", relative_installed, Folder::Resource, "/opt/mirvane"},
  };
  for (const auto& c : cases) {
    auto r = resolve_folder(c.which, c.env);
    if (c.want) {
      // ASSERT stops the test here, so the value below is not read from a failed result.
      ASSERT_TRUE(r.ok()) << c.name;
      EXPECT_EQ(r->string(), c.want) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), "unknown path") << c.name;
    }
  }
}

TEST(ResolveFolder, AutostartFolder) {
  FolderEnvironment e;
  e.home = "/home/ana";
  EXPECT_EQ(resolve_autostart_folder(e)->string(), "/home/ana/.config/autostart");
  // Home is still set, so this shows that the variable wins over it.
  e.xdg_config_home = "/cfg";
  EXPECT_EQ(resolve_autostart_folder(e)->string(), "/cfg/autostart");
  EXPECT_EQ(resolve_autostart_folder(FolderEnvironment{}).error(), "unknown path");
}

TEST(ResolveFolder, TheRunningProgramHasAResourceFolder) {
  // A test program in the build tree has no installed data folder beside it.
  const auto env = current_folder_environment();
  ASSERT_TRUE(env.program.has_value());
  EXPECT_FALSE(env.installed_data.has_value());
  auto r = resolve_folder(Folder::Resource, env);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(std::filesystem::exists(*env.program));
  EXPECT_EQ(*r, env.program->parent_path());
}

// The web extension is taken from the installed prefix's module folder, else from beside the
// program, and only where its module lies.
TEST(WebProcessFolder, TheInstalledModuleFolderElseBesideTheProgram) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test programs running at the same time out of each other's
  // tree.
  const fs::path root = fs::temp_directory_path() / ("web-process-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, since the first check
  // expects no module.
  fs::remove_all(root);
  const fs::path program = root / "bin" / "mirvane";
  // Joined and normalised in the same way as in find_web_process_folder, because paths are
  // compared by their text and a remaining ".." would make them differ.
  const fs::path installed =
      (program.parent_path() / MIRVANE_MODULE_FROM_PROGRAM / kWebProcessFolder).lexically_normal();
  const fs::path beside = root / "bin" / kWebProcessFolder;
  // The folder is made first because ofstream creates a file but not its parents. The temporary
  // stream closes at the end of its statement, so the file is complete when put returns; its
  // content does not matter, as the search tests the file type alone.
  auto put = [](const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / kWebProcessModule) << "so";
  };
  fs::create_directories(program.parent_path());
  EXPECT_EQ(find_web_process_folder(program), std::nullopt);
  fs::create_directories(beside / kWebProcessModule);  // a folder of that name is no module
  EXPECT_EQ(find_web_process_folder(program), std::nullopt);
  // The folder with the module's name has to go first, or put could not open a file at that path.
  fs::remove_all(beside);
  put(beside);
  EXPECT_EQ(find_web_process_folder(program), beside);
  // The copy beside the program is still there, so the next check shows that the installed one is
  // preferred.
  put(installed);
  EXPECT_EQ(find_web_process_folder(program), installed);
  EXPECT_EQ(find_web_process_folder("mirvane"), std::nullopt);  // no folder to look in
  fs::remove_all(root);
}

}  // namespace
}  // namespace mirvane::shell
