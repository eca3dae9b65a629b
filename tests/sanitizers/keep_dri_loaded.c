// Mesa's software driver, kept loaded until the process exits: used by the sanitizer build only.
//
// Mesa opens swrast_dri.so when a GLX screen is made and closes it again when the display is closed
// (glfwTerminate). The driver's globals still point at blocks it allocated; once it is unmapped, those
// blocks look unreachable to LeakSanitizer, which reports them at exit with "<unknown module>" frames that
// no suppression can match. ./test.sh points LIBGL_DRIVERS_PATH at the folder holding this library, named
// swrast_dri.so: Mesa's loader opens it and asks it for the driver's extensions, and it hands over those
// of the real driver, opened with RTLD_NODELETE so that Mesa's dlclose leaves it in place. The driver's
// memory then stays reachable, and a leak inside it would be reported with its real module name.
#include <dlfcn.h>
#include <stdio.h>

typedef const void** (*GetExtensions)(void);

const void** __driDriverGetExtensions_swrast(void)
{
    void* driver = dlopen(ZYNDRA_MESA_SWRAST, RTLD_NOW | RTLD_NODELETE);
    if (driver == NULL) {
        fprintf(stderr, "keep_dri_loaded: %s\n", dlerror());
        return NULL;
    }
    GetExtensions get = (GetExtensions)dlsym(driver, "__driDriverGetExtensions_swrast");
    if (get == NULL) {
        fprintf(stderr, "keep_dri_loaded: %s\n", dlerror());
        return NULL;
    }
    return get();
}
