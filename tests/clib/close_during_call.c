/* SPDX-License-Identifier: MIT */
/* Built with AddressSanitizer against a library built with it: a handle closed from
 * another thread while a call waits on it, alone or right after a stop, as a Stop
 * button does. The call must end STOPPED and nothing may touch the freed handle.
 *
 *   close_during_call PORT ROUNDS
 * PORT is an adapter that never answers a grab; exit 0 when every round held. */
#include <skarvelo.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

struct call {
    skarvelo_camera* camera;
    pthread_mutex_t lock;
    pthread_cond_t changed;
    int started;
    int status;
    skarvelo_error error;
};

static void* grab(void* argument)
{
    static uint8_t frame[SKARVELO_FRAME_BYTES];
    struct call* call = argument;
    pthread_mutex_lock(&call->lock);
    call->started = 1;
    pthread_cond_signal(&call->changed);
    pthread_mutex_unlock(&call->lock);
    call->status = skarvelo_grab(call->camera, frame, sizeof frame, &call->error);
    return NULL;
}

static void pause_ms(long ms)
{
    struct timespec time = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&time, NULL);
}

/* One round: a grab waits on a thread; `delay_ms` after it began this thread closes the
 * handle, with a stop first when `stop_first`. The reply may take long, so that only the
 * close ends the grab however slow the machine. */
static int round_holds(const char* port, int stop_first, long delay_ms)
{
    struct call call = {0};
    skarvelo_error error;
    pthread_t thread;
    pthread_mutex_init(&call.lock, NULL);
    pthread_cond_init(&call.changed, NULL);
    if (skarvelo_open(port, 115200, 8, SKARVELO_PARITY_NONE, &call.camera, &error) != SKARVELO_OK
        || skarvelo_set_reply_timeout(call.camera, 60000, &error) != SKARVELO_OK) {
        fprintf(stderr, "close_during_call: %s\n", error.message);
        skarvelo_close(call.camera);
        return 0;
    }
    if (pthread_create(&thread, NULL, grab, &call) != 0) {
        fprintf(stderr, "close_during_call: no thread\n");
        skarvelo_close(call.camera);
        return 0;
    }
    pthread_mutex_lock(&call.lock);
    while (!call.started)
        pthread_cond_wait(&call.changed, &call.lock);
    pthread_mutex_unlock(&call.lock);
    pause_ms(delay_ms);
    if (stop_first)
        skarvelo_stop(call.camera);
    skarvelo_close(call.camera);
    pthread_join(thread, NULL);
    if (call.status != SKARVELO_ERROR_STOPPED) {
        fprintf(stderr, "close_during_call: %s after %ld ms: the grab returned %d (%s), not STOPPED\n",
                stop_first ? "stop and close" : "close", delay_ms, call.status, call.error.message);
        return 0;
    }
    pthread_mutex_destroy(&call.lock);
    pthread_cond_destroy(&call.changed);
    return 1;
}

int main(int argc, char** argv)
{
    static const long delays_ms[] = {5, 50, 300};
    int rounds, i, held = 1;
    size_t d;
    if (argc != 3) {
        fprintf(stderr, "usage: close_during_call PORT ROUNDS\n");
        return 2;
    }
    rounds = atoi(argv[2]);
    for (i = 0; i < rounds; ++i)
        for (d = 0; d < sizeof delays_ms / sizeof delays_ms[0]; ++d)
            held &= round_holds(argv[1], 1, delays_ms[d]) & round_holds(argv[1], 0, delays_ms[d]);
    return held ? 0 : 1;
}
