# Sourced after QUILLMOOR is known: the program then runs with a scratch home, so that the
# settings it keeps (recent-session lists and the like) never land in the user's own
# configuration. Builds keep the real home, where ccache has its settings.
BENCH_HOME="$PWD/build/bench-home"
# The program itself, for a benchmark that gives it the scratch home without the wrapper.
QUILLMOOR_PROGRAM="$QUILLMOOR"
mkdir -p "$BENCH_HOME"
printf '#!/bin/sh\nHOME="%s" XDG_CONFIG_HOME="%s/.config" exec "%s" "$@"\n' \
    "$BENCH_HOME" "$BENCH_HOME" "$QUILLMOOR" > "$BENCH_HOME/quillmoor"
chmod +x "$BENCH_HOME/quillmoor"
QUILLMOOR="$BENCH_HOME/quillmoor"
