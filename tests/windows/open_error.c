/* SPDX-License-Identifier: MIT */
/* Opens PORT with the C library and prints how the open failed, every field of the
 * skarvelo_error on a line of its own:
 *
 *   status 2, step 1, errno 2, system 2
 *   <system_message>
 *   <message>
 *
 * Exit status: 1 when the open failed, 0 (and nothing printed) when it opened. */
#include <skarvelo.h>

#include <stdio.h>

int main(int argc, char** argv)
{
    skarvelo_camera* camera;
    skarvelo_error error;

    if (argc != 2) {
        fprintf(stderr, "usage: open_error PORT\n");
        return 2;
    }
    if (skarvelo_open(argv[1], 115200, 8, SKARVELO_PARITY_NONE, &camera, &error) == SKARVELO_OK) {
        skarvelo_close(camera);
        return 0;
    }
    printf("status %d, step %d, errno %d, system %lu\n%s\n%s\n", error.status, error.step, error.errno_code,
           (unsigned long)error.system_code, error.system_message, error.message);
    return 1;
}
