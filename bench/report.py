#!/usr/bin/python3
"""Writes the results table (markdown, on stdout) from the raw output that
bench/measure kept: one file per program run, with lines
"BENCH <name> <value>" and "NOTE <name> <text>".

Usage: bench/report.py RAW_DIR
       bench/report.py --only hosts RAW_DIR   (the hosts' clips' rows and samples alone)
"""

import collections
import glob
import os
import re
import statistics
import sys

# The Qt event types that show up as the longest event of a move.
EVENT_NAMES = {
    "1": "Timer",
    "6": "KeyPress",
    "12": "Paint",
    "43": "queued call",
    "77": "window repaint (UpdateRequest)",
}


def read_run(path):
    values = collections.defaultdict(list)
    notes = collections.defaultdict(list)
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.rstrip("\n").split(" ", 2)
            if len(parts) == 3 and parts[0] == "BENCH":
                values[parts[1]].append(float(parts[2]))
            elif len(parts) == 3 and parts[0] == "NOTE":
                notes[parts[1]].append(parts[2])
    return values, notes


class Runs:
    """Every run whose file name matches a pattern, pooled."""

    def __init__(self, raw, pattern):
        self.files = sorted(glob.glob(os.path.join(raw, pattern + ".txt")))
        self.values = collections.defaultdict(list)
        self.notes = collections.defaultdict(list)
        for path in self.files:
            values, notes = read_run(path)
            for k, v in values.items():
                self.values[k].extend(v)
            for k, v in notes.items():
                self.notes[k].extend(v)

    def get(self, name):
        v = self.values.get(name, [])
        if not v:
            raise SystemExit("report: no %s in %s" % (name, ", ".join(self.files) or "(no runs)"))
        return v

    def note(self, name, default="?"):
        v = self.notes.get(name)
        return v[0] if v else default


def read_keys(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line:
                k, v = line.rstrip("\n").split("=", 1)
                out[k] = v
    return out


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read().strip()


def fmt(x, digits=0):
    return "%.*f" % (digits, x)


def ratio(value, reference):
    return value / reference if reference else float("nan")


def yes(ok):
    return "**yes**" if ok else "**no**"


def longest_events(runs):
    """The most frequent kind of longest event per move, with its median length."""
    kinds = collections.defaultdict(list)
    for text in runs.notes.get("block_longest_event", []):
        m = re.match(r"([\d.]+)ms event (\d+) to (\S*)", text)
        if m:
            kinds[(m.group(2), m.group(3))].append(float(m.group(1)))
    if not kinds:
        return "?"
    (event, receiver), times = max(kinds.items(), key=lambda kv: len(kv[1]))
    total = sum(len(t) for t in kinds.values())
    return "%s to %s in %d of %d moves (median %s ms)" % (
        EVENT_NAMES.get(event, "event " + event), receiver, len(times), total,
        fmt(statistics.median(times), 1))


def samples(values, digits=0):
    return ", ".join(fmt(v, digits) for v in sorted(values))


def mib(values):
    return [v / 1024 for v in values]


# One display frame at 60 Hz: the most a picture can be late and still be "at once".
FRAME_MS = 1000.0 / 60.0


def players_of(raw, pattern):
    return {who: Runs(raw, pattern % who) for who in ("vorka", "today", "mpv")}


def memory_rows(mem, clips, row, rows):
    """The peak-memory rows for one set of clips; returns the three players' samples (MiB)."""
    med = statistics.median
    hv, ht, hm = (mib(mem[w].get("cue_hwm_kib")) for w in ("vorka", "today", "mpv"))
    rows.append("| Peak memory (VmHWM) of the whole process after S through the running order, every clip "
                "%s, window maximised, median of %d runs (MiB); reference: today's single-player path "
                "(`VORKA_INSTANT_CUES=0`) | %s | %s | %+.0f MiB | ≤ +150 MiB | %s |" % (
                    clips, len(hv), fmt(med(hv)), fmt(med(ht)), med(hv) - med(ht), yes(med(hv) - med(ht) <= 150)))
    row("The same against mpv's own player on the same clips (MiB)", med(hv), med(hm), "(for comparison)", "–")
    return hv, ht, hm


def hosts_rows(raw, row, rows):
    """S and jumps onto a turned phone clip and onto a 4K clip, and the peak
    memory with every clip at 4K; returns the samples' lines."""
    med = statistics.median
    hosts = players_of(raw, "hosts-*-%s")
    mem4k = players_of(raw, "mem4k-*-%s")
    lines = []
    for kind, what in (("rotated", "a clip filmed upright on a phone (stored on its side, turned by the player)"),
                       ("4k", "a 4K clip (3840×2160, 60 frames a second)")):
        for group, move in (("next", "S"), ("jump", "A jump (keys 1–0, no prediction)")):
            name = "cue_%s_%s_ms" % (group, kind)
            v, t, m = (hosts[w].get(name) for w in ("vorka", "today", "mpv"))
            row("%s onto %s, hosts' clips, window maximised to 1920×1080, median of %d moves (ms); reference: "
                "mpv's own player, same clips and moves, %d moves" % (move, what, len(v), len(m)),
                med(v), med(m), "(for comparison)", "–")
            row("The same on today's single-player path (`VORKA_INSTANT_CUES=0`), median of %d moves (ms)" % len(t),
                med(t), med(m), "(for comparison)", "–")
            lines.append("- Key → picture, %s onto %s (ms): presenter %s; today's path %s; mpv's player %s" % (
                move, what, samples(v), samples(t), samples(m)))
    hv, ht, hm = memory_rows(mem4k, "3840×2160 at 60 frames a second", row, rows)
    lines.append("- Peak memory, 4K clips (MiB): presenter %s; today's path %s; mpv's player %s" % (
        samples(hv), samples(ht), samples(hm)))
    return lines


def rower(rows):
    def row(figure, value, reference, target, met, digits=0, show_ratio=True):
        r = fmt(ratio(value, reference), 2) + "×" if show_ratio else "–"
        rows.append("| %s | %s | %s | %s | %s | %s |" % (
            figure, fmt(value, digits), fmt(reference, digits), r, target, met))
    return row


def only_hosts(raw):
    rows = []
    lines = hosts_rows(raw, rower(rows), rows)
    print("| Figure | Value | Reference | Ratio | Target | Met? |")
    print("|---|---:|---:|---:|---|---|")
    print("\n".join(rows))
    print("")
    print("\n".join(lines))


def main(raw):
    machine = read_keys(os.path.join(raw, "machine.txt"))
    free = read_text(os.path.join(raw, "free.txt"))
    load_before = read_text(os.path.join(raw, "load-before.txt")).split("load average:")[-1].strip()
    load_after = read_text(os.path.join(raw, "load-after.txt")).split("load average:")[-1].strip()

    def players(pattern):
        return {who: Runs(raw, pattern % who) for who in ("vorka", "today", "mpv")}

    cue = {"max": players("cue-max-*-%s"), "design": players("cue-design-*-%s")}
    block = {size: {who: Runs(raw, "block-%s-%s" % (size, who)) for who in ("vorka", "today")}
             for size in ("max", "design")}
    before = {size: Runs(raw, "block-%s-before" % size) for size in ("max", "design")}
    mem = players("mem-*-%s")
    start_v = Runs(raw, "start-[0-9]*-vorka")
    start_b = Runs(raw, "start-[0-9]*-bare")
    dl = Runs(raw, "download")

    rows = []
    row = rower(rows)

    med = statistics.median
    sizes = (("max", "window maximised to 1920×1080"), ("design", "window at its design size 527×421"))
    # Key -> picture on the screen.
    for size, label in sizes:
        c = cue[size]
        nv, nt, nm = c["vorka"].get("cue_next_ms"), c["today"].get("cue_next_ms"), c["mpv"].get("cue_next_ms")
        jv, jt, jm = c["vorka"].get("cue_jump_ms"), c["today"].get("cue_jump_ms"), c["mpv"].get("cue_jump_ms")
        if size == "max":
            row("S → the next clip's picture on the screen, %s, median of %d moves (ms); reference: mpv's own "
                "player, `loadfile` + unpause, same clips in the same order, %d moves" % (label, len(nv), len(nm)),
                med(nv), med(nm), "≤ 0.5× mpv's player", yes(med(nv) <= 0.5 * med(nm)))
        else:
            row("S → the next clip's picture on the screen, %s, median of %d moves (ms); reference: mpv's own "
                "player, %d moves" % (label, len(nv), len(nm)), med(nv), med(nm), "(for comparison)", "–")
        row("The same on today's single-player path (`VORKA_INSTANT_CUES=0`), %s, median of %d moves (ms)" % (
            label, len(nt)), med(nt), med(nm), "(for comparison)", "–")
        row("A jump (keys 1–0, no prediction), %s, median of %d moves (ms); reference: mpv's player loading "
            "the same clips in the same order, %d moves" % (label, len(jv), len(jm)),
            med(jv), med(jm), "(for comparison)", "–")
        row("The jump on today's single-player path, %s, median of %d moves (ms)" % (label, len(jt)),
            med(jt), med(jm), "(for comparison)", "–")
        if size == "max":
            row("The moonshot: S → picture, %s, median (ms), against one display frame at 60 Hz" % label,
                med(nv), FRAME_MS, "≤ 1 frame", yes(med(nv) <= FRAME_MS))
    # The UI thread during a move.
    for size, label in sizes:
        b = block[size]
        bv = b["vorka"].get("block_next_ms") + b["vorka"].get("block_jump_ms")
        bt = b["today"].get("block_next_ms") + b["today"].get("block_jump_ms")
        row("Longest UI-thread block in a move (S and jumps), %s, worst of %d moves (ms); reference: "
            "today's single-player path" % (label, len(bv)), max(bv), max(bt), "≤ 20 ms", yes(max(bv) <= 20))
        if size == "max":
            row("Longest UI-thread block in a move, %s, median move (ms); reference: today's single-player "
                "path" % label, med(bv), med(bt), "≤ 6 ms", yes(med(bv) <= 6))
        else:
            row("Longest UI-thread block in a move, %s, median move (ms)" % label, med(bv), med(bt), "–", "–")
        if before[size].files:
            bb = before[size].get("block_next_ms") + before[size].get("block_jump_ms")
            row("The same median, as built before (%s), same moves, taken in turn with the build above (ms)"
                % machine.get("before", "?"), med(bv), med(bb), "no worse", yes(med(bv) <= med(bb)))
    # Memory.
    hv, ht, hm = memory_rows(mem, "1920×1080", row, rows)
    # The hosts' clips: turned and 4K.
    host_samples = hosts_rows(raw, row, rows)
    # The reveal.
    for size, label in sizes:
        fv = cue[size]["vorka"].get("reveal_black_frames")
        ft = cue[size]["today"].get("reveal_black_frames")
        what = "the reveal maximises it" if size == "max" else "the reveal, no maximise (no window manager)"
        row("Black frames (60 Hz) in the video area between the cover and the picture, %s, worst of %d "
            "reveals; reference: today's single-player path" % (what, len(fv)),
            max(fv), max(ft), "0 frames", yes(max(fv) == 0), show_ratio=False)
    # Start-up.
    pv, pb = start_v.get("first_paint_ms"), start_b.get("first_paint_ms")
    row("Start-up: process start → first paint of the window on the screen, median of %d starts (ms); "
        "reference: a bare Qt window" % len(pv), med(pv), med(pb), "≤ 1.5× bare Qt window",
        yes(med(pv) <= 1.5 * med(pb)))
    rv = start_v.get("refusal_ms")
    row("A refused second copy: start → its refusal box on the screen, median of %d (ms); reference: the bare "
        "Qt window's first paint" % len(rv), med(rv), med(pb), "≤ 1.5× bare Qt window", yes(med(rv) <= 1.5 * med(pb)))
    # 4. Download.
    tv, tc = dl.get("dl_vorka_mibs"), dl.get("dl_curl_mibs")
    size_bytes = dl.get("dl_file_bytes")[0]
    size_mib = size_bytes / 1048576
    row("Download throughput, %s MiB file, median of %d (MiB/s); the presenter's copy is flushed "
        "to the disk before it counts, curl's is not" % (fmt(size_mib), len(tv)),
        med(tv), med(tc), "≥ 0.95× curl CLI", yes(med(tv) >= 0.95 * med(tc)))
    tcf = dl.get("dl_curl_flushed_mibs")
    row("Download throughput against curl CLI followed by a flush of its file to the disk (MiB/s)",
        med(tv), med(tcf), "(for comparison)", "–")
    tf = dl.get("dl_fetchonly_mibs")
    row("Download throughput of `fetchFile` alone on one thread, no progress delivery (MiB/s)",
        med(tf), med(tc), "(for comparison)", "–")
    reports = dl.get("dl_reports")
    blocks = -(-int(size_bytes) // 32768)
    rows.append("| Progress counts handed to the batches per file (worst of %d files) | %s | %s blocks "
                "of 32 KiB | – | (for comparison: every block and the clock's counts) | – |" % (
                    len(reports), fmt(max(reports)), fmt(blocks)))
    calls = dl.values.get("dl_progress_calls")
    if calls:
        rows.append("| Queued calls that carried them to the UI thread per file (worst of %d files) | %s | %s "
                    "counts | – | ≤ the counts (the counts made while one call waits go with it) | %s |" % (
                        len(calls), fmt(max(calls)), fmt(max(reports)), yes(max(calls) <= max(reports))))
    repaints = dl.get("dl_repaints")
    rows.append("| Progress repaints per file (worst of %d files) | %s | – | – "
                "| ≤ about 100 (one per whole percent, 0–100 %%: ≤ 101) | %s |" % (
                    len(repaints), fmt(max(repaints)), yes(max(repaints) <= 101)))

    out = []
    w = out.append
    w("# Benchmark results")
    w("")
    w("Written by `bench/run` on %s. Every figure was measured in this run beside its "
      "reference, the two taking turns, so the ratio is what to read: the machine is "
      "shared and the absolute numbers move with its load." % machine.get("date", "?"))
    w("")
    w("Machine: %s cores (`nproc`), %s, kernel %s; software GL (llvmpipe) under Xvfb "
      "(1920×1080×24); Qt %s, libmpv %s, mpv's player %s, curl %s." % (
          machine.get("nproc"), machine.get("cpu"), machine.get("kernel"),
          machine.get("qt"), machine.get("mpv"), machine.get("mpv_player"), machine.get("curl")))
    w("")
    w("```")
    w("$ free -g")
    w(free)
    w("```")
    w("")
    w("Load average before: %s; after: %s. `bench/run` took %s s (of which %s s building)." % (
        load_before, load_after, machine.get("total_s"), machine.get("build_s")))
    w("")
    w("| Figure | Value | Reference | Ratio | Target | Met? |")
    w("|---|---:|---:|---:|---|---|")
    out.extend(rows)
    w("")
    w("## How")
    w("")
    w("- Key → picture: the real `PVORKA`, started from a show folder, gets real key presses through "
      "XTest; mpv's own player, in a borderless window of the presenter's video size and place, gets "
      "`loadfile` and an unpause on its IPC socket (`%s`). Every frame of the bench clips "
      "(`bench/make-clips`) carries a box of the clip's own colour at its centre; a move is timed from "
      "the key (the command) to the first read of the screen (4×4 pixels at the centre of the video "
      "area, read about every millisecond through MIT-SHM) that shows the new clip's colour. The same "
      "moves for every player: the first S (a warm-up, then the reveal), S through the running order "
      "(the intro and the countdown 1920×1080, the challenges 1280×720), then the ten jumps. The three "
      "players take turns, each round in the reverse order of the one before, %s ms after each "
      "picture before the next key." % (cue["max"]["mpv"].note("mpv_command"), cue["max"]["vorka"].note("settle_ms")))
    w("- Video area: %s maximised, %s at the design size; with a window manager (openbox) for the "
      "maximised runs, the start-up and the memory, without one at the design size." % (
          cue["max"]["vorka"].note("video_area"), cue["design"]["vorka"].note("video_area")))
    w("- UI-thread block: `bench/vorka_block.cpp` starts the window as `main.cpp` does, beside a 1 ms "
      "heartbeat timer, and makes the same moves with real key events, one every %s ms; a move's "
      "block is the longest gap between two heartbeats from its key to the next. One run as built "
      "and one on today's path at each size, the second size in the reverse order.%s" % (
          block["max"]["vorka"].note("interval_ms"),
          " Between them, one run of the same benchmark built from %s (the code before), the same "
          "show folder and moves." % machine.get("before", "?") if before["max"].files else ""))
    w("- Memory: VmHWM from `/proc/PID/status` of the real process, read after its last move.")
    w("- Hosts' clips: the mixed clips, but challenges 3 and 7 filmed upright on a phone (720×1280, stored "
      "as 1280×720 with the turn in the file) and 5 and 9 at 4K (3840×2160, 60 frames a second, 2 s); the "
      "same moves, those onto a turned or a 4K clip counted apart. Memory with 4K: every clip at 4K, S "
      "through the running order, 300 ms after each picture.")
    w("- The reveal: after the first S the centre of the video area is read about every millisecond, "
      "from the key until the intro's colour has shown with the window at its final place (maximised, "
      "or left at its design size) for the pause between moves; the time it was black after the cover "
      "left it, rounded up to whole 60 Hz frames.")
    w("- Start-up: the time from `fork` to the first read of the screen (every 8th pixel of the "
      "window's place) in which a pixel changed to anything but black; the screen's background is a "
      "colour no window draws.")
    w("")
    w("## What the runs saw")
    w("")
    for size, label in sizes:
        c = cue[size]
        parts = []
        for who, name in (("vorka", "presenter"), ("today", "today's path"), ("mpv", "mpv's player")):
            black = c[who].get("cue_next_black_ms") + c[who].get("cue_jump_black_ms")
            parts.append("%s %d of %d moves, at most %s ms" % (
                name, sum(1 for v in black if v > 0), len(black), fmt(max(black))))
        w("- Black in the video area between the key and the new picture, %s: %s." % (label, "; ".join(parts)))
    for size, label in sizes:
        c = cue[size]
        w("- The reveal, %s, medians (ms), presenter / today's path: first S → picture %s / %s; the cover "
          "gone, no picture yet %s / %s; of that, black %s / %s." % (
              label, fmt(med(c["vorka"].get("reveal_ms"))), fmt(med(c["today"].get("reveal_ms"))),
              fmt(med(c["vorka"].get("reveal_gap_ms"))), fmt(med(c["today"].get("reveal_gap_ms"))),
              fmt(med(c["vorka"].get("reveal_black_ms"))), fmt(med(c["today"].get("reveal_black_ms")))))
    for size, label in sizes:
        b = block[size]
        w("- UI thread, %s: block at the reveal %s ms (today's path %s ms); the longest single event in a "
          "move: %s." % (label, fmt(max(b["vorka"].get("block_reveal_ms"))),
                          fmt(max(b["today"].get("block_reveal_ms"))), longest_events(b["vorka"])))
    cv, ct, cm = (mib(cue["max"][w_].get("cue_hwm_kib")) for w_ in ("vorka", "today", "mpv"))
    w("- Peak memory after the cue runs on the mixed clips, maximised, medians (MiB): presenter %s, "
      "today's path %s, mpv's player %s." % (fmt(med(cv)), fmt(med(ct)), fmt(med(cm))))
    w("- Start-up, medians (ms): the first change of the screen (drawn or not) %s (presenter) / %s (bare "
      "window), the refusal box's %s; peak memory 1 s after the first paint %s MiB (presenter) / %s MiB "
      "(bare window)." % (
          fmt(med(start_v.get("first_change_ms"))), fmt(med(start_b.get("first_change_ms"))),
          fmt(med(start_v.get("refusal_change_ms"))), fmt(med(mib(start_v.get("start_hwm_kib")))),
          fmt(med(mib(start_b.get("start_hwm_kib"))))))
    w("- Download: the bar was painted %s times per file (Qt merges updates); the "
      "payload was %s MiB of random bytes (%s MiB free in /tmp)." % (
          fmt(max(dl.get("dl_bar_paints"))), machine.get("payload_mib"), machine.get("avail_tmp_mib")))
    w("")
    w("## Samples")
    w("")
    for size, label in sizes:
        c = cue[size]
        for group, what in (("next", "S"), ("jump", "jumps")):
            w("- Key → picture, %s, %s (ms): presenter %s; today's path %s; mpv's player %s" % (
                what, label, samples(c["vorka"].get("cue_%s_ms" % group)),
                samples(c["today"].get("cue_%s_ms" % group)), samples(c["mpv"].get("cue_%s_ms" % group))))
    for size, label in sizes:
        b = block[size]
        w("- UI-thread block per move, %s (ms): presenter %s; today's path %s" % (
            label, samples(b["vorka"].get("block_next_ms") + b["vorka"].get("block_jump_ms")),
            samples(b["today"].get("block_next_ms") + b["today"].get("block_jump_ms"))))
        if before[size].files:
            w("- UI-thread block per move, %s, as built before (%s) (ms): %s" % (
                label, machine.get("before", "?"),
                samples(before[size].get("block_next_ms") + before[size].get("block_jump_ms"))))
    for size, label in sizes:
        c = cue[size]
        w("- Black frames at the reveal, %s: presenter %s; today's path %s" % (
            label, samples(c["vorka"].get("reveal_black_frames")), samples(c["today"].get("reveal_black_frames"))))
    w("- Peak memory, 1080p clips (MiB): presenter %s; today's path %s; mpv's player %s" % (
        samples(hv), samples(ht), samples(hm)))
    out.extend(host_samples)
    w("- First paint (ms): presenter %s; bare window %s" % (samples(pv), samples(pb)))
    w("- Refusal box (ms): %s" % samples(rv))
    w("- Download (MiB/s): presenter %s; curl %s; curl then flushed %s; `fetchFile` alone %s" % (
        samples(tv, 1), samples(tc, 1), samples(tcf, 1), samples(tf, 1)))
    w("")
    print("\n".join(out))

if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--only" and sys.argv[2] == "hosts":
        only_hosts(sys.argv[3])
    elif len(sys.argv) == 2:
        main(sys.argv[1])
    else:
        raise SystemExit("usage: report.py [--only hosts] RAW_DIR")
