#!/usr/bin/env python3
"""Checks that includes under a source tree run only down the layers, never back up.

usage: check_layers.py ROOT

ROOT holds src/ (the layers) and tools/ (the programs); either may be missing.

The layers of src/, each allowed to include only itself and what is listed:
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
(ui/qt, ui/term, ui/win32, ui/x11).

The tools: each folder of tools/ is one program (or its own library) and sits above every
layer. Its files include any layer of src/ ("platform/...") and files of their own folder
("verbs.h", "linux/x.h"), never another tool's ("ktp-reg/x.h", "../ktp-reg/x.h", nor a bare
name found only in another tool's folder): what two tools share belongs in a layer.

Operating-system folders, in src/ and tools/ alike: a header in a linux/ or windows/ folder
belongs to the folder above it (platform/device/linux/x.h to platform/device) and is
included only from inside that folder, or from the same system's folder of a service that
builds that implementation: the wiring (platform/host_platform) builds every service's, the
device root (platform/device_root) its registry's. The platform's own linux/ and windows/
folders (the Linux support: the file-descriptor owner, the route-netlink client; the Windows
user's security: who the user is, an access list for the user alone) are open to every folder
of the same system and to nothing else. No file outside a linux/ or windows/ folder
asks which system it is built for (#if on _WIN32, __linux__ and the like).

Prints each back edge and exits 1 when there is one.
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
OS_FOLDERS = {"linux", "windows"}
# The services whose system folders build another service's implementation, and which.
BUILDERS = {
    ("platform", "host_platform"): None,  # every service
    ("platform", "device_root"): {("platform", "registry")},
}
SOURCES = {".h", ".cpp", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
OS_CONDITION = re.compile(
    r"^\s*#\s*(?:if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|WIN32|__linux__|__linux|__unix__|"
    r"__MINGW32__|__MINGW64__|_MSC_VER|__APPLE__)\b", re.MULTILINE)


def os_folder_edge(includer, target):
    """Why `includer` may not include `target` (both paths of parts from src/ or tools/ down,
    the includer's own folder prefixed to a relative target), or None."""
    inside = [i for i, part in enumerate(target[:-1]) if part in OS_FOLDERS]
    if not inside:
        return None
    at = inside[0]
    owner, system = target[:at], target[at]
    if owner == ["platform"]:
        if system in includer[:-1]:
            return None
        return f"the {system} support is for {system}/ folders only"
    if includer[:len(owner)] == owner:
        return None
    for builder, built in BUILDERS.items():
        if (tuple(includer[:2]) == builder and system in includer[2:-1] and owner[0] == "platform"
                and (built is None or tuple(owner) in built)):
            return None
    return f"a {system}/ header of {'/'.join(owner)} included from outside it"


def named_parts(src: pathlib.Path, path: pathlib.Path, target: str):
    """The include's path from src/ down: a relative one ("../app/app.h") resolved from the
    including file, so that it cannot step around the layers."""
    if not target.startswith(("./", "../")):
        return target.split("/")
    try:
        return list((path.parent / target).resolve().relative_to(src.resolve()).parts)
    except ValueError:
        return []  # outside src/


def src_edges(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES:
            continue
        rel = list(path.relative_to(src).parts)
        layer = rel[0]
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            parts = named_parts(src, path, target)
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
            elif reason := os_folder_edge(rel, parts):
                yield f"{where} ({reason})"


def tool_edges(tools: pathlib.Path, src: pathlib.Path):
    names = {p.name for p in tools.iterdir() if p.is_dir()}
    for path in sorted(tools.rglob("*")):
        if path.suffix not in SOURCES:
            continue
        rel = list(path.relative_to(tools).parts)
        tool = rel[0]
        where_from = pathlib.Path("tools", *rel)
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            parts = target.split("/")
            where = f"{where_from}: {target}"
            if len(parts) >= 2 and parts[0] not in {".", ".."} and (src / parts[0]).is_dir():
                if reason := os_folder_edge(["tools"] + rel, parts):
                    yield f"{where} ({reason})"
                continue
            resolved = (path.parent / target).resolve()
            if not resolved.exists():
                resolved = (tools / tool / target).resolve()
            try:
                owner = resolved.relative_to(tools.resolve()).parts[0]
            except ValueError:
                continue  # outside tools/: not ours
            if resolved.exists() and owner == tool:
                own = list(resolved.relative_to(tools.resolve()).parts)
                if reason := os_folder_edge(rel, own):
                    yield f"{where} ({reason})"
                continue
            others = sorted(n for n in names - {tool} if (tools / n / target).exists())
            if parts[0] in names - {tool} or parts[0] == ".." or others:
                yield f"{where} ({tool} may not include another tool's files)"


def os_conditions(root: pathlib.Path, tree: str):
    base = root / tree
    for path in sorted(base.rglob("*")):
        if path.suffix not in SOURCES or OS_FOLDERS & set(path.relative_to(base).parts[:-1]):
            continue
        for name in OS_CONDITION.findall(path.read_text(errors="replace")):
            yield f"{path.relative_to(root)}: #if {name} (only linux/ and windows/ ask the system)"


def back_edges(root: pathlib.Path):
    src, tools = root / "src", root / "tools"
    if src.is_dir():
        yield from (f"src/{edge}" for edge in src_edges(src))
        yield from os_conditions(root, "src")
    if tools.is_dir():
        yield from tool_edges(tools, src)
        yield from os_conditions(root, "tools")


def main(argv):
    if len(argv) != 2 or argv[1] in {"-h", "--help"}:
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 1
    root = pathlib.Path(argv[1])
    if not (root / "src").is_dir() and not (root / "tools").is_dir():
        print(f"check_layers: {root} has neither src/ nor tools/", file=sys.stderr)
        return 1
    edges = list(back_edges(root))
    for edge in edges:
        print(f"back edge: {edge}")
    return 1 if edges else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
