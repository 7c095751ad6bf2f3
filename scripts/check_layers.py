#!/usr/bin/env python3
"""Checks that includes under a source tree run only down the layers, never back up.

usage: check_layers.py SRC_DIR

The layers, each allowed to include only itself and what is listed:
  front_end -> app, card, config, driver, traffic, cardsim, record, ui, platform, base
  app     -> card, config, driver, traffic, record, ui, platform, base
  record  -> card, platform, base
  driver  -> card, config, platform, base
  config  -> card, platform, base
  cardsim -> card, platform, base
  card    -> platform, base
  traffic -> platform, base
  ui      -> platform, base
  cli     -> platform, base
  platform -> base
  base    -> (nothing of ours)
Inside a layer: only the device root's wiring (platform/host_platform) sees every service,
and no service includes it; the dialog framework (ui/*.h) knows none of its back-ends
(ui/qt, ui/term, ui/win32, ui/x11). Prints each back edge and exits 1 when there is one.
"""
import pathlib
import re
import sys

ALLOWED = {
    "front_end": {"app", "card", "config", "driver", "traffic", "cardsim", "record", "ui",
                  "platform", "base"},
    "app": {"card", "config", "driver", "traffic", "record", "ui", "platform", "base"},
    "record": {"card", "platform", "base"},
    "driver": {"card", "config", "platform", "base"},
    "config": {"card", "platform", "base"},
    "cardsim": {"card", "platform", "base"},
    "card": {"platform", "base"},
    "traffic": {"platform", "base"},
    "ui": {"platform", "base"},
    "cli": {"platform", "base"},
    "platform": {"base"},
    "base": set(),
}
UI_BACKENDS = {"qt", "term", "win32", "x11"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def back_edges(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp", ".inc"}:
            continue
        rel = path.relative_to(src).parts
        layer = rel[0]
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            parts = target.split("/")
            if len(parts) < 2 or not (src / parts[0]).is_dir():
                continue  # a file of the same folder, or not ours
            to = parts[0]
            where = f"{path.relative_to(src)}: {target}"
            if layer not in ALLOWED:
                yield f"{where} (the folder {layer} has no place in the layers)"
            elif to != layer and to not in ALLOWED[layer]:
                yield f"{where} ({layer} may not include {to})"
            elif (layer == "platform" and to == "platform" and parts[1] == "host_platform"
                  and rel[1] != "host_platform"):
                yield f"{where} (a service includes the wiring above it)"
            elif (layer == "ui" and to == "ui" and len(rel) == 2 and parts[1] in UI_BACKENDS):
                yield f"{where} (the dialog framework includes a back-end)"


def main(argv):
    if len(argv) != 2 or argv[1] in {"-h", "--help"}:
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 1
    src = pathlib.Path(argv[1])
    if not src.is_dir():
        print(f"check_layers: {src} is not a folder", file=sys.stderr)
        return 1
    edges = list(back_edges(src))
    for edge in edges:
        print(f"back edge: {edge}")
    return 1 if edges else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
