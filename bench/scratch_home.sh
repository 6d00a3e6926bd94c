# Sourced after QUILLMOOR is known: the program then runs with a scratch home, so that the
# settings it keeps (recent-session lists and the like) never land in the user's own
# configuration. Builds keep the real home, where ccache has its settings.
BENCH_HOME="$PWD/build/bench-home"
mkdir -p "$BENCH_HOME"
printf '#!/bin/sh\nHOME="%s" XDG_CONFIG_HOME="%s/.config" exec "%s" "$@"\n' \
    "$BENCH_HOME" "$BENCH_HOME" "$QUILLMOOR" > "$BENCH_HOME/quillmoor"
chmod +x "$BENCH_HOME/quillmoor"
QUILLMOOR="$BENCH_HOME/quillmoor"
