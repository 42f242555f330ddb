/* SPDX-License-Identifier: MIT */
/* One frame and the spot values from the camera: the frame's 15,360 bytes into FILE.
 *
 *   cc grab_frame.c $(pkg-config --cflags --libs skarvelo) -o grab_frame
 *   ./grab_frame /dev/ttyUSB0 frame.raw
 */
#include <skarvelo.h>

#include <stdio.h>

static int fail(const skarvelo_error *error)
{
    fprintf(stderr, "grab_frame: %s\n", error->message);
    return 1;
}

int main(int argc, char **argv)
{
    static uint8_t frame[SKARVELO_FRAME_BYTES];
    skarvelo_camera *camera;
    skarvelo_error error;
    skarvelo_spot spot;
    FILE *file;
    int status;

    if (argc != 3) {
        fprintf(stderr, "usage: grab_frame PORT FILE   (skarvelo %s)\n", skarvelo_version());
        return 2;
    }
    if (skarvelo_open(argv[1], 115200, 8, SKARVELO_PARITY_NONE, &camera, &error) != SKARVELO_OK)
        return fail(&error);
    status = skarvelo_grab(camera, frame, sizeof frame, &error);
    if (status == SKARVELO_OK)
        status = skarvelo_read_spot(camera, &spot, &error);
    skarvelo_close(camera);
    if (status != SKARVELO_OK)
        return fail(&error);

    file = fopen(argv[2], "wb");
    if (file == NULL || fwrite(frame, 1, sizeof frame, file) != sizeof frame || fclose(file) != 0) {
        perror(argv[2]);
        return 1;
    }
    printf("brightness=%d threshold=%d y=%d x=%d\n", spot.brightness, spot.threshold, spot.y, spot.x);
    return 0;
}
