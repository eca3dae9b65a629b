// Loaded into the game (LD_PRELOAD) by a test: every wake-up that a thread of Mesa's software rasterizer
// sends is held back 3 ms. The rasterizer marks a fence done, then wakes its waiters and unlocks it; held
// here, it is a rasterizer thread that a busy machine put aside at the worst moment, every frame rather
// than now and then, so that whatever the game lets free meanwhile shows at once.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

typedef int (*Broadcast)(pthread_cond_t*);

int pthread_cond_broadcast(pthread_cond_t* cond)
{
    static Broadcast real;
    if (real == NULL) {
        real = (Broadcast)dlvsym(RTLD_NEXT, "pthread_cond_broadcast", "GLIBC_2.3.2");
    }
    char name[16] = "";
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (strncmp(name, "llvmpipe", 8) == 0) {
        const struct timespec held = {0, 3000000};
        nanosleep(&held, NULL);
    }
    return real(cond);
}
