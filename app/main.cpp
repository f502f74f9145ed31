// The interactive program's entry point.
#include <allegro.h>

#include "app/startup.hpp"

int main() {
    return app_main();
}
END_OF_MAIN()
