// Opens the file selector in a real window and prints what it hands back:
//   huesmith-filesel [PATH [NAME [TITLE]]]
// PATH (default: empty, the working directory) and NAME (default "*.pcx") are
// the starting path and filter. Prints "result=", "path=" and "name=" lines
// and ends with status 0. The end-to-end tests drive it.
#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "app/startup.hpp"
#include "data/system_resource.hpp"
#include "filesel/selector.hpp"
#include "ui/resource.hpp"

int main(int argc, char **argv) {
    static char path[FILESEL_PATH_SIZE] = "";
    static char name[FILESEL_NAME_SIZE] = "*.pcx";
    if (argc > 1) snprintf(path, sizeof path, "%s", argv[1]);
    if (argc > 2) snprintf(name, sizeof name, "%s", argv[2]);
    const char *title = argc > 3 ? argv[3] : "Select a file";
    app_startup(0);
    if (!filesel_tree) {
        // Start-up has not taken the system resource's trees: take the selector's.
        res_install(res_system_block());
        res_get_address(RES_TREE, RES_TREE_FILESEL, &filesel_tree);
    }
    int16_t result = 0;
    filesel_choose(path, name, &result, title);
    printf("result=%d\npath=%s\nname=%s\n", result, path, name);
    fflush(stdout);
    app_shutdown();
}
END_OF_MAIN()
