#!/usr/bin/env python3
"""Checks that every #include "..." under src/ points down.

The floors are the libraries of src/CMakeLists.txt: a folder may include its
own files and those of the libraries its library links, directly or through
others. Within the whole tree no files may include each other in a circle, a
source and its header counting as one.
Circles are looked for in the folders named on the command line (all of
src/ when none is). Prints each fault and exits 1 when there is one; prints
the floors with -v.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")


def libraries():
    """Folder -> library, library -> libraries it links (from CMake)."""
    text = open(os.path.join(SRC, "CMakeLists.txt")).read()
    text = re.sub(r"#[^\n]*", "", text)
    folder_of = {}
    links = {}
    for m in re.finditer(r"tobrix_library\(\s*([^\s)]+)\s+([^\s)]+)([^)]*)\)", text):
        folder_of[m.group(2)] = m.group(1)
        links[m.group(1)] = m.group(3).split()
    for m in re.finditer(r"add_library\(\s*(\S+)\s+STATIC([^)]*)\)", text):
        for source in m.group(2).split():
            folder = os.path.dirname(source)
            if folder and "$" not in folder and not source.startswith("$"):
                folder_of.setdefault(folder, m.group(1))
        links.setdefault(m.group(1), [])
    for m in re.finditer(r"target_link_libraries\(\s*(\S+)\s+(?:PUBLIC|PRIVATE)([^)]*)\)", text):
        links.setdefault(m.group(1), []).extend(
            w for w in m.group(2).split() if w not in ("PUBLIC", "PRIVATE"))
    glob = re.search(r"file\(GLOB proc_sources CONFIGURE_DEPENDS([^)]*)\)", text)
    for pattern in glob.group(1).split():
        folder_of[os.path.dirname(pattern)] = "tobrix_procs"
    # A program's own sources (its main, and what only it builds) stand on
    # what the program links.
    # Those are the sources the procedures' library leaves out, headers
    # included.
    left_out = [re.compile(m.group(1).replace("\\\\", "\\"))
                for m in re.finditer(r'list\(FILTER proc_sources EXCLUDE REGEX "([^"]+)"\)', text)]
    file_of = {}
    for m in re.finditer(r"add_executable\(\s*(\S+)([^)]*)\)", text):
        links.setdefault(m.group(1), [])
        for source in m.group(2).split():
            if any(r.search(source) for r in left_out):
                file_of[source] = m.group(1)
                file_of[os.path.splitext(source)[0] + ".h"] = m.group(1)
                folder_of.setdefault(os.path.dirname(source), m.group(1))
    return folder_of, file_of, links


def below(library, links):
    seen = set()
    todo = [library]
    while todo:
        lib = todo.pop()
        if lib in seen:
            continue
        seen.add(lib)
        todo.extend(links.get(lib, []))
    return seen


def includes(path):
    with open(path, encoding="latin-1") as f:
        return re.findall(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.M)


def main():
    folder_of, file_of, links = libraries()
    faults = []
    graph = {}
    for dirpath, _, names in os.walk(SRC):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), SRC)
            folder = os.path.dirname(rel)
            lib = file_of.get(rel, folder_of.get(folder))
            if lib is None:
                faults.append(f"{rel}: its folder is no library of src/CMakeLists.txt")
                continue
            allowed = below(lib, links)
            room = os.path.splitext(rel)[0]
            graph.setdefault(room, [])
            for inc in includes(os.path.join(dirpath, name)):
                if not os.path.exists(os.path.join(SRC, inc)):
                    continue
                if os.path.splitext(inc)[0] != room:
                    graph[room].append(os.path.splitext(inc)[0])
                target = file_of.get(inc, folder_of.get(os.path.dirname(inc)))
                if target not in allowed and os.path.dirname(inc) != folder:
                    faults.append(f"{rel} includes {inc}, which is not below it")
    # Circles, by a depth-first walk.
    state = {}

    def walk(node, trail):
        state[node] = 1
        trail.append(node)
        for nxt in graph.get(node, []):
            if places and not any(nxt.startswith(p) for p in places):
                continue
            if state.get(nxt) == 1:
                faults.append("circle: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                walk(nxt, trail)
        trail.pop()
        state[node] = 2

    # Circles are looked for among the rooms of the folders named, of all
    # with none named.
    places = [a.rstrip("/") + "/" for a in sys.argv[1:] if not a.startswith("-")]
    for node in sorted(graph):
        if node not in state and (not places or any(node.startswith(p) for p in places)):
            walk(node, [])
    if "-v" in sys.argv:
        for folder, lib in sorted(folder_of.items()):
            print(f"{folder}: {lib} over {' '.join(sorted(below(lib, links) - {lib}))}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
