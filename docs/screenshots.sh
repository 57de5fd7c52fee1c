#!/usr/bin/env bash
# Writes the screenshots of the most used windows into docs/screenshots/.
# Each window is opened by its window test in the running program against
# the simulator, on a virtual X display; the picture is cut to the windows.
#
#   docs/screenshots.sh [build folder]     (default: build-test)
#
# Needs the build's test_app, korvane32 and korvane_sim, xvfb-run and
# ImageMagick (import, convert).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-test}" && pwd)
out="$root/docs/screenshots"
shots="$build/screenshots"
mkdir -p "$out" "$shots"

for tool in xvfb-run import convert; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done
[ -x "$build/bin/test_app" ] || { echo "screenshots: no $build/bin/test_app (build the tests first)" >&2; exit 1; }

# window picture written by the test : test that opens the window : file in docs
shots_list=(
    "live-readings-simulator-kdx8400.png:Models/LiveViewWithSim.PageShowsTheReportedReadingAndItsChange/kdx8400:main-window.png"
    "connection-dialog.png:ConnectionDialog.ListIsCutToTenAndANewInstrumentBecomesLineZero:connection.png"
    "programming-kdx9300.png:ProgrammingLayoutWithSim.Kdx9300FieldsReadAsAFormWithTheClockInOneBox:programming.png"
    "ram-download.png:RamDownloadWindow.TheMemoryStatusShowsLevelsAndDrawsTheLowOnesRed:ram-download.png"
    "memory-files-sim.png:MemoryFilesWithSim.ErasingAMarkedFileRemovesItFromTheNextDirectory:memory-files.png"
    "time-bands.png:TimeBandsWithSim.SendWritesThePeriodsInOrder:time-bands.png"
)

# A sanitizer build reports the toolkit's own leaks at exit; they are not ours to judge here.
export NO_AT_BRIDGE=1 KORVANE_PROGRAM_DIR="$build/bin" ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
failed=0
for entry in "${shots_list[@]}"; do
    IFS=: read -r shot test name <<<"$entry"
    rm -f "$shots/$shot"
    # One program per window: each test starts its own simulator and program.
    if ! xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
            "$build/bin/test_app" --gtest_filter="$test" >"$shots/${name%.png}.log" 2>&1 \
            || [ ! -s "$shots/$shot" ]; then
        echo "screenshots: $test did not write $shot (see $shots/${name%.png}.log)" >&2
        failed=1
        continue
    fi
    # The display is black around the windows: cut it off.
    convert "$shots/$shot" -trim +repage "$out/$name"
    echo "docs/screenshots/$name"
done
exit $failed
