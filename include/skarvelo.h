/* SPDX-License-Identifier: MIT */
/*
 * skarvelo.h: the camera behind a camera adapter on a serial line, from C and from any
 * language that can call C (ctypes, P/Invoke, MATLAB, LabVIEW, Julia ...).
 *
 * The same serial link, protocol and time-outs as skarvelo-cli: a reply byte must come
 * within a second, a port opens exclusively and is settled before the first command.
 *
 *   skarvelo_camera *camera;
 *   skarvelo_error error;
 *   unsigned char frame[SKARVELO_FRAME_BYTES];
 *   if (skarvelo_open("/dev/ttyUSB0", 115200, 8, SKARVELO_PARITY_NONE, &camera, &error) != SKARVELO_OK
 *       || skarvelo_grab(camera, frame, sizeof frame, &error) != SKARVELO_OK)
 *       fprintf(stderr, "%s\n", error.message);
 *
 * Every call that can fail returns a skarvelo_status and, when given a skarvelo_error,
 * fills it: the status, the step that failed, the failure as an errno value, the system's
 * own error code and words, and the line skarvelo-cli prints for it. Texts are UTF-8 (device names: their bytes as given).
 *
 * Threads: a handle is used by one thread at a time; handles used by different threads
 * are independent. skarvelo_stop() and skarvelo_close() are the exceptions: any thread may
 * call them while a call waits on another. skarvelo_close() ends that call's wait and
 * returns once the call has returned. A handle must not be used once skarvelo_close()
 * has begun, and that includes skarvelo_stop(): stop and close may not race; close alone
 * is enough, it stops the call under way itself.
 */
#ifndef SKARVELO_H
#define SKARVELO_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(SKARVELO_BUILDING_LIBRARY)
#define SKARVELO_API __declspec(dllexport)
#else
#define SKARVELO_API __declspec(dllimport)
#endif
#elif defined(SKARVELO_BUILDING_LIBRARY)
#define SKARVELO_API __attribute__((visibility("default")))
#else
#define SKARVELO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; skarvelo_version() gives the library's. */
#define SKARVELO_VERSION_MAJOR 1
#define SKARVELO_VERSION_MINOR 0
#define SKARVELO_VERSION_PATCH 0

/* A frame: 128 x 120 pixels, one 8-bit grey level per byte, row by row. */
#define SKARVELO_FRAME_WIDTH 128
#define SKARVELO_FRAME_HEIGHT 120
#define SKARVELO_FRAME_BYTES 15360
#define SKARVELO_REGISTER_COUNT 8
#define SKARVELO_PORT_COUNT 4 /* COM1 .. COM4 */

typedef enum skarvelo_status {
    SKARVELO_OK = 0,
    SKARVELO_ERROR_ARGUMENT = 1, /* a null pointer, a buffer too small, a line the driver cannot take */
    SKARVELO_ERROR_OPEN = 2,     /* the port did not open: missing, busy, not permitted, no file
                                    descriptor left for the handle (EMFILE) */
    SKARVELO_ERROR_LINE = 3,     /* the line failed: a write, the settings, a line that went away (EIO,
                                    for that call and every later one) */
    SKARVELO_ERROR_TIMEOUT = 4,  /* a reply stopped short: no byte came within its time-out */
    SKARVELO_ERROR_PROTOCOL = 5, /* bytes came that no command asked for, or a reply ran long */
    SKARVELO_ERROR_STOPPED = 6,  /* skarvelo_stop() ended the call */
    SKARVELO_ERROR_STATE = 7     /* no frame was requested */
} skarvelo_status;

/* What was under way when a call failed. */
typedef enum skarvelo_step {
    SKARVELO_STEP_NONE = 0,
    SKARVELO_STEP_OPEN = 1,
    SKARVELO_STEP_SETTINGS = 2,
    SKARVELO_STEP_TIMEOUTS = 3,
    SKARVELO_STEP_READ = 4,
    SKARVELO_STEP_WRITE = 5,
    SKARVELO_STEP_DISCARD = 6
} skarvelo_step;

typedef enum skarvelo_parity {
    SKARVELO_PARITY_NONE = 0,
    SKARVELO_PARITY_ODD = 1,
    SKARVELO_PARITY_EVEN = 2
} skarvelo_parity;

/* A failure's kind is `errno_code`, the same on every system; `system_code` and
 * `system_message` are the system's own: errno and strerror's words on Linux,
 * GetLastError() and FormatMessage's words on Windows (a missing COM port: ENOENT, 2,
 * "The system cannot find the file specified"). A failure the library finds itself (a
 * time-out, a stop, a bad argument) has its errno value and words there too. */
typedef struct skarvelo_error {
    int status;               /* a skarvelo_status; SKARVELO_OK after a success */
    int step;                 /* a skarvelo_step */
    int errno_code;           /* the kind of failure as an errno value: ENOENT, EBUSY, EIO, ETIMEDOUT ... */
    uint32_t system_code;     /* the system's own code for it */
    char system_message[256]; /* the system's words for it: "Device or resource busy" */
    char message[1024];       /* one English line, as skarvelo-cli prints it */
    size_t received;          /* for a reply cut short: the bytes that came ... */
    size_t expected;          /* ... of the ones it has */
} skarvelo_error;

typedef struct skarvelo_spot {
    uint8_t brightness;
    uint8_t threshold;
    uint8_t y;
    uint8_t x;
} skarvelo_spot;

/* A spot reading with its time: when its reply came whole, on the monotonic clock (for
 * rates and intervals; the same clock for every camera of the process, its start
 * unspecified) and on the wall clock (nanoseconds since 1970-01-01 UTC, for files). */
typedef struct skarvelo_spot_reading {
    skarvelo_spot spot;
    int64_t monotonic_ns;
    int64_t wall_time_ns;
} skarvelo_spot_reading;

/* What stands behind COMn: the device (empty when none) and what the system tells of it. */
typedef struct skarvelo_port {
    char name[8];       /* "COM1" */
    char device[1024];  /* "/dev/ttyUSB0", "\\.\COM1" ...; "" when none */
    char details[1024]; /* "FT232R USB UART (USB 0403:6001, serial A1B2C3)"; "" when unknown */
    int32_t vendor_id;  /* USB ids, -1 where unknown */
    int32_t product_id;
} skarvelo_port;

/* Who holds a busy port (skarvelo_open_holders): a process that has it open, or the
 * holder of its lock file. The Python module's skarvelo.Holder has the same fields. */
typedef struct skarvelo_holder {
    int64_t pid;          /* its process id; 0 when not known (a lock file whose holder could not be read) */
    char program[256];    /* its program's name: "minicom"; "" when it could not be read */
    char lock_file[1024]; /* the lock file it holds: "/var/lock/LCK..ttyUSB0"; "" for a process that
                             has the device open */
} skarvelo_holder;

typedef struct skarvelo_camera skarvelo_camera;

/* The library's version, "1.0.0": the one the program runs with, which may be newer than
 * the SKARVELO_VERSION_* it was built with. */
SKARVELO_API const char* skarvelo_version(void);

/* Opens `port` (a device, or "COM1" .. "COM4") exclusively with the line (speed in bit/s,
 * 5 to 8 data bits, a skarvelo_parity; one stop bit) and settles it. On success *camera
 * is the handle, to be given to skarvelo_close(); on failure it is NULL. */
SKARVELO_API int skarvelo_open(const char* port, int32_t speed, int data_bits, int parity, skarvelo_camera** camera,
                               skarvelo_error* error);

/* Who held the port when the calling thread's last skarvelo_open() failed with the port
 * busy (SKARVELO_ERROR_OPEN, EBUSY), as its message names them: the lock file's holder
 * first, then whoever else has the device open, each process once. Returns how many there
 * are and fills up to `capacity` entries of `holders` (NULL when capacity is 0), so that a
 * second call with a larger array gets them all. None after any other outcome, and none
 * where the system does not tell (a busy COM port on Windows). Each thread has its own:
 * every skarvelo_open() on it replaces them, and nothing else does. */
SKARVELO_API size_t skarvelo_open_holders(skarvelo_holder* holders, size_t capacity);

/* Closes the port and frees the handle; NULL is allowed. Any thread: a call under way on
 * another thread ends at once (SKARVELO_ERROR_STOPPED), and skarvelo_close() returns once
 * it has returned. */
SKARVELO_API void skarvelo_close(skarvelo_camera* camera);

/* Any thread: ends the wait of the call under way on `camera` at once (it returns
 * SKARVELO_ERROR_STOPPED), and every later call until skarvelo_resume() or
 * skarvelo_close(). Not once skarvelo_close() has begun (see Threads above). */
SKARVELO_API void skarvelo_stop(skarvelo_camera* camera);

/* Goes on after skarvelo_stop(): later calls run again. Call it from the thread that
 * uses the handle, once the stopped call has returned. A reply that a stop cut short may
 * still be arriving: the next call first waits until the line is quiet and throws that
 * away, as after any failure; a frame requested before the stop is lost. */
SKARVELO_API void skarvelo_resume(skarvelo_camera* camera);

/* How long the first byte of a reply, and each later one, may take, in milliseconds:
 * 1000 unless set, 1 to 86,400,000. A longer time-out also makes the quiet that settles
 * the line longer, since a reply may pause that long. */
SKARVELO_API int skarvelo_set_reply_timeout(skarvelo_camera* camera, int32_t milliseconds, skarvelo_error* error);
SKARVELO_API int32_t skarvelo_reply_timeout(const skarvelo_camera* camera);

/* The grab command and one whole frame into `frame`, which holds `size` bytes
 * (at least SKARVELO_FRAME_BYTES). A frame that does not come whole is never handed out:
 * on failure `frame` is left as it was. */
SKARVELO_API int skarvelo_grab(skarvelo_camera* camera, uint8_t* frame, size_t size, skarvelo_error* error);

/* A series at the line's rate: request a frame, then receive it, requesting the next one
 * before handling the one received. Each frame is looked past for bytes that would shift
 * the next one, for as long as the adapter pauses inside its replies; a frame followed by
 * bytes fails with SKARVELO_ERROR_PROTOCOL and ends the series. A series goes on while
 * each request follows the frame received whole before it, with no other call on the
 * handle between; any other request starts a new series, whose first frame waits the
 * whole window.
 *
 * A frame requested is never lost. Any other call that comes while it is on its way
 * (skarvelo_grab, skarvelo_read_spot, skarvelo_read_spots, skarvelo_upload) first
 * receives it and keeps it, failure and all, with its own spot, for the next
 * skarvelo_receive_frame(); then it makes its own exchange. So a spot read then answers
 * for that frame (the adapter's last), and a grab returns a frame of its own, asked for
 * after it. While a frame is requested and not yet received, a further request asks for
 * nothing more and the series goes on. The Python module and skarvelo-cli keep the same
 * rule. */
SKARVELO_API int skarvelo_request_frame(skarvelo_camera* camera, skarvelo_error* error);
SKARVELO_API int skarvelo_receive_frame(skarvelo_camera* camera, uint8_t* frame, size_t size, skarvelo_error* error);

/* The spot command and its four values. */
SKARVELO_API int skarvelo_read_spot(skarvelo_camera* camera, skarvelo_spot* spot, skarvelo_error* error);

/* Spot readings back to back at the line's rate: up to `count` into `readings`, as many as
 * fill about 10 ms of the line (at least one); *filled says how many. The commands go out
 * together and the adapter answers them in order; the readings are handed out only when
 * every byte came and nothing more, each with its time. Call again for more; a stream
 * ends where the caller stops calling, or with skarvelo_stop(). */
SKARVELO_API int skarvelo_read_spots(skarvelo_camera* camera, skarvelo_spot_reading* readings, size_t count,
                                     size_t* filled, skarvelo_error* error);

/* The spot of the frame skarvelo_receive_frame() just handed out: call it before the next
 * skarvelo_request_frame(), so that the spot belongs to that frame (one short exchange;
 * none for a frame kept while another call came, whose spot was kept with it). */
SKARVELO_API int skarvelo_read_frame_spot(skarvelo_camera* camera, skarvelo_spot* spot, skarvelo_error* error);

/* The register command and the eight register bytes. */
SKARVELO_API int skarvelo_upload(skarvelo_camera* camera, const uint8_t registers[SKARVELO_REGISTER_COUNT],
                                 skarvelo_error* error);

/* What stands behind COM1 .. COM4 now, one entry each, as `skarvelo-cli ports` lists them.
 * `details` is valid UTF-8 (bytes that are not show as U+FFFD) and cut to fit. A device
 * whose name does not fit leaves its `device` empty and the call fails with
 * SKARVELO_ERROR_ARGUMENT (ENAMETOOLONG) naming it; the other entries are filled. On
 * Windows device is "" for a COMn the system does not have; skarvelo_list_ports() gives
 * every port. */
SKARVELO_API int skarvelo_ports(skarvelo_port ports[SKARVELO_PORT_COUNT], skarvelo_error* error);

/* Every port `skarvelo-cli ports` lists: COM1 .. COM4 as above where the system names its
 * devices otherwise; on Windows each port the system has, under its own name ("COM12"),
 * however many. Fills up to `capacity` entries and sets *count to how many there are, so
 * that a second call with a larger array gets them all (ports may be NULL when capacity
 * is 0). */
SKARVELO_API int skarvelo_list_ports(skarvelo_port* ports, size_t capacity, size_t* count, skarvelo_error* error);

#ifdef __cplusplus
}
#endif

#endif /* SKARVELO_H */
