#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""End-to-end cases: the real program on a private X server, driven by real input and
read over AT-SPI, with the simulated adapter on the other end of the line.

    test_e2e.py --program P --adapter A --layout MainWindow.ui CASE
"""

import argparse
import signal
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

import window_steps
from cases_capture import (accessibility_press_waits_for_capture, clicks_during_capture_land_after_it_in_order,
                           escape_ends_series, escape_on_error_box_ends_series,
                           keys_typed_during_capture_arrive_after_it, stale_escape_does_not_cut_next_frame)
from cases_scale import frame_blocks_stay_sharp, text_grows_with_scale
from cases_tracker import TRACKER_CIRCLE, TRACKER_SLOW_CIRCLE, tracker_at_scale, tracker_follows_moving_spot
from cases_view import view_follows_series, view_readout_and_zoom, view_sharp_at_scale_2
from cases_window import (closing_during_series_ends_program_after_it,
                          enter_on_focused_settings_button_opens_settings, offscreen_platform_starts,
                          signal_ends_like_close, typed_completion_keeps_case_and_text)
from fixture import Adapter, Desktop, Layout
from program import Program
from window_steps import hold_escape, release_escape_elsewhere, tap_escape

# name: (adapter options, program arguments, needs the X window, case)
CASES = {
    "click_during_capture": (["--silent"], [], True, clicks_during_capture_land_after_it_in_order),
    "keys_during_capture": (["--silent"], [], True, keys_typed_during_capture_arrive_after_it),
    "accessibility_press_during_capture": (["--silent"], [], True, accessibility_press_waits_for_capture),
    "escape_held_ends_series": (["--unpaced", "--rows", "128"], [], True, escape_ends_series(hold_escape)),
    "escape_tapped_ends_series": (["--unpaced", "--rows", "128"], [], True, escape_ends_series(tap_escape)),
    "escape_on_error_box_ends_series": (["--unpaced", "--hangup", "1000"], [], True,
                                        escape_on_error_box_ends_series),
    "stale_escape_tapped": ([], [], True, stale_escape_does_not_cut_next_frame(lambda d, p: tap_escape(d))),
    "stale_escape_released_elsewhere": ([], [], True, stale_escape_does_not_cut_next_frame(release_escape_elsewhere)),
    "close_during_series": (["--unpaced", "--rows", "128"], [], True, closing_during_series_ends_program_after_it),
    "sigterm_ends_like_close": (["--unpaced", "--rows", "128"], [], True, signal_ends_like_close(signal.SIGTERM)),
    "sigint_ends_like_close": (["--unpaced", "--rows", "128"], [], True, signal_ends_like_close(signal.SIGINT)),
    "sighup_ends_like_close": (["--unpaced", "--rows", "128"], [], True, signal_ends_like_close(signal.SIGHUP)),
    "view_readout_and_zoom": ([], [], True, view_readout_and_zoom),
    "view_sharp_at_scale_2": ([], [], True, view_sharp_at_scale_2),
    "view_follows_series": (["--unpaced"], [], True, view_follows_series),
    "enter_opens_settings": ([], [], True, enter_on_focused_settings_button_opens_settings),
    "platform_offscreen": ([], ["-platform", "offscreen"], False, offscreen_platform_starts),
    "typed_completion": ([], [], True, typed_completion_keeps_case_and_text),
    "text_at_scale_1_5": ([], [], True, text_grows_with_scale(1.5)),
    "text_at_scale_2": ([], [], True, text_grows_with_scale(2)),
    "frame_sharp_at_every_scale": ([], [], True, frame_blocks_stay_sharp),
    "tracker_follows_moving_spot": (TRACKER_CIRCLE, [], True, tracker_follows_moving_spot),
    "tracker_at_scale_1": (TRACKER_SLOW_CIRCLE, [], True, tracker_at_scale(1)),
    "tracker_at_scale_2": (TRACKER_SLOW_CIRCLE, [], True, tracker_at_scale(2)),
}



def run(case_name, paths):
    adapter_options, arguments, on_x, case = CASES[case_name]
    desktop = Desktop()
    adapter = program = None
    try:
        adapter = Adapter(desktop, paths.adapter, adapter_options)
        program = Program(desktop, paths.program, ["--com1", adapter.device] + arguments, Layout(paths.layout),
                          on_x=on_x)
        case(desktop, adapter, program)
    except BaseException:
        if program is not None:
            sys.stderr.write("program's stderr:\n" + program.error_output())
        if adapter is not None:
            sys.stderr.write("adapter's record: %r\n" % adapter.events()[:40])
        raise
    finally:
        desktop.stop()
    print("PASS " + case_name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--adapter", required=True)
    parser.add_argument("--layout", required=True)
    parser.add_argument("--render-frame", default="render_frame", help="tests/support/render_frame")
    parser.add_argument("--screenshots", metavar="DIR", help="keep the windows at scale as PNG files in DIR")
    parser.add_argument("case", choices=sorted(CASES))
    arguments = parser.parse_args()
    window_steps.OPTIONS = arguments
    run(arguments.case, arguments)


if __name__ == "__main__":
    main()
