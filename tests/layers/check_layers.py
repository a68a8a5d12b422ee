#!/usr/bin/env python3
"""Holds the sources to the link graph.

Reads the build's compile_commands.json (which file is compiled for which target, with which
include folders) and the link graph CMake writes at configure time, then fails when
  - a file includes a header of a target that the file's own target does not link, directly or
    through what those targets pass on to their users (a PRIVATE link passes on nothing to
    include), or
  - an engine target reaches Qt Gui or Qt Widgets through anything it links, or a Gui-only
    target reaches Qt Widgets, or
  - a header under src/ declares a function, or a class whose members, that a library other than
    the header's own defines (read from the built objects with nm): a header spanning two
    libraries lets a file of the lower one include it and reach the upper one unseen.
A header belongs to the target that lists it, else to the target that compiles its .cpp, else,
under src/, to the libraries defined in its folder (or the nearest folder above that defines
one); a header-only helper of the tests belongs to whoever includes it.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
OUTPUT = re.compile(r'(?:^|\s)-o\s+\S*?CMakeFiles/([^/\s]+)\.dir/')
OBJECT = re.compile(r'(?:^|\s)-o\s+(\S+)')
INCLUDE_FLAG = re.compile(r'(?:^|\s)-(?:I|iquote)\s*(\S+)')
LINK_ONLY = re.compile(r'^\$<LINK_ONLY:(.*)>$')
QT_GUI = {'Qt6::Gui', 'Qt::Gui'}
QT_WIDGETS = {'Qt6::Widgets', 'Qt::Widgets'}


def read_graph(path):
    """name -> dict(type, dir, links, usage, all): usage = what users may include through it."""
    graph = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            fields = line.rstrip('\n').split('\t')
            if len(fields) < 6:
                continue
            name, kind, folder, links, interface, sources = fields[:6]
            direct, usage, link_all = set(), set(), set()
            for item in filter(None, links.split(';')):
                if not item.startswith('::@'):
                    direct.add(item)
            for item in filter(None, interface.split(';')):
                if item.startswith('::@'):
                    continue
                only = LINK_ONLY.match(item)
                if only:
                    link_all.add(only.group(1))
                else:
                    usage.add(item)
            graph[name] = {
                'type': kind,
                'dir': os.path.normpath(folder) if folder else '',
                'direct': direct,
                'usage': usage,
                'link': direct | usage | link_all,
                'sources': [s for s in sources.split(';') if s],
            }
    return graph


def closure(graph, start, step):
    """Targets reached from start: its direct links, then step(target) of each one reached."""
    seen = set()
    pending = list(graph.get(start, {}).get('direct', ()))
    while pending:
        name = pending.pop()
        if name in seen:
            continue
        seen.add(name)
        if name in graph:
            pending.extend(step(graph[name]))
    return seen


def owners_of_files(graph, source_root):
    """Absolute source path -> set of targets listing it; folder -> targets defined there."""
    by_file, by_dir = {}, {}
    for name, info in graph.items():
        folder = info['dir']
        if not folder.startswith(source_root + os.sep) and folder != source_root:
            continue
        if info['type'] in ('ALIAS', 'UNKNOWN', 'INTERFACE_LIBRARY') and not info['sources']:
            continue
        by_dir.setdefault(folder, set()).add(name)
        for src in info['sources']:
            if '$<' in src:
                continue
            path = os.path.normpath(src if os.path.isabs(src) else os.path.join(folder, src))
            by_file.setdefault(path, set()).add(name)
    return by_file, by_dir


def header_owners(path, by_file, by_dir, graph, src_root):
    """The targets a header belongs to; empty for a header-only helper outside src/, which
    belongs to whoever includes it."""
    if path in by_file:
        return by_file[path]
    stem = os.path.splitext(path)[0]
    for ext in ('.cpp', '.cc', '.c'):
        if stem + ext in by_file:
            return by_file[stem + ext]
    folder = os.path.dirname(path)
    while folder.startswith(src_root + os.sep):
        libraries = {t for t in by_dir.get(folder, ()) if graph[t]['type'].endswith('_LIBRARY')}
        if libraries:
            return libraries
        folder = os.path.dirname(folder)
    return set()


# ---- Declarations against definitions -------------------------------------------------------

COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')
PREPROCESSOR = re.compile(r'^\s*#[^\n]*(?:\\\n[^\n]*)*', re.M)
NAMESPACE_OPEN = re.compile(r'(?:^|[;{}\s])namespace\s+([A-Za-z_][\w:]*)?\s*$')
CLASS_OPEN = re.compile(r'(?:^|[;{}\s>])(?<!enum\s)(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z_]+_EXPORT\s+)?'
                        r'([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^;{]*)?$')
FUNCTION_NAME = re.compile(r'([A-Za-z_]\w*)\s*\($')
NOT_A_FUNCTION = re.compile(r'^\s*(?:using|typedef|friend|template|return|static_assert|Q_[A-Z_]+)\b')


def declared_names(text):
    """(functions, classes) a header declares at namespace scope, by qualified name: functions
    declared and not defined there, classes with a body."""
    text = PREPROCESSOR.sub(' ', STRING.sub('""', COMMENT.sub(' ', text)))
    functions, classes = set(), set()
    scopes = []  # ('ns', name) | ('class', name) | ('other', None)
    start = 0
    for index, char in enumerate(text):
        if char not in '{};':
            continue
        statement = text[start:index]
        start = index + 1
        at_namespace = all(kind == 'ns' and name for kind, name in scopes)
        prefix = '::'.join(name for _, name in scopes) if at_namespace else ''
        if char == '{':
            opened = ('other', None)
            match = NAMESPACE_OPEN.search(statement)
            if match:
                opened = ('ns', match.group(1))
            else:
                match = CLASS_OPEN.search(statement)
                if match and '(' not in statement and '=' not in statement:
                    opened = ('class', match.group(1))
                    if at_namespace:
                        classes.add((prefix + '::' if prefix else '') + match.group(1))
            scopes.append(opened)
        elif char == '}':
            if scopes:
                scopes.pop()
        elif at_namespace and not NOT_A_FUNCTION.search(statement) and 'operator' not in statement:
            head = statement.split('(', 1)
            if len(head) == 2 and '=' not in head[0]:
                match = FUNCTION_NAME.search(head[0] + '(')
                if match:
                    functions.add((prefix + '::' if prefix else '') + match.group(1))
    return functions, classes


ABI_TAG = re.compile(r'\[abi:[^\]]*\]')


def symbol_name(symbol):
    """The qualified name of a demangled function symbol, without its parameters."""
    symbol = ABI_TAG.sub('', symbol)
    depth = 0
    for index, char in enumerate(symbol):
        if char == '<':
            depth += 1
        elif char == '>':
            depth -= 1
        elif char == '(' and depth == 0:
            return symbol[:index]
    return symbol


def defined_functions(objects):
    """Qualified name -> set of targets whose objects define it (strong text symbols only:
    what a header defines inline is emitted as weak wherever it is used)."""
    nm = shutil.which('nm')
    defined = {}
    if not nm:
        raise SystemExit('nm not found: the declarations cannot be held to the libraries')
    paths = sorted(objects)
    for begin in range(0, len(paths), 200):
        chunk = paths[begin:begin + 200]
        result = subprocess.run([nm, '-C', '--defined-only', '-A'] + chunk, capture_output=True, text=True)
        for line in result.stdout.splitlines():
            path, _, rest = line.partition(':')
            fields = rest.split(' ', 2)
            if len(fields) != 3 or fields[1] != 'T' or fields[2].startswith('('):
                continue
            defined.setdefault(symbol_name(fields[2]), set()).add(objects[path])
    return defined


def check_declarations(headers, owners_of, objects, source_root):
    """Problems for headers whose declared functions or classes' members are defined in a
    library the header does not belong to."""
    defined = defined_functions(objects)
    by_class = {}
    for name, targets in defined.items():
        parts = name.split('::')
        for cut in range(1, len(parts)):
            by_class.setdefault('::'.join(parts[:cut]), set()).update(targets)
    problems = []
    for header in sorted(headers):
        owners = owners_of(header)
        if not owners:
            continue
        try:
            with open(header, encoding='utf-8', errors='replace') as f:
                functions, classes = declared_names(f.read())
        except OSError:
            continue
        for kind, names, table in (('function', functions, defined), ('class', classes, by_class)):
            for name in sorted(names):
                elsewhere = table.get(name, set()) - owners
                if elsewhere and not (table.get(name, set()) & owners):
                    problems.append('%s of %s declares %s %s, defined in %s' % (
                        os.path.relpath(header, source_root), ', '.join(sorted(owners)), kind, name,
                        ', '.join(sorted(elsewhere))))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--source', required=True)
    parser.add_argument('--build', required=True)
    parser.add_argument('--graph', required=True)
    parser.add_argument('--gui-targets', default='')
    parser.add_argument('--widget-targets', default='')
    parser.add_argument('--areas', default='', help='NORVALK_AREAS, comma-separated')
    args = parser.parse_args()

    source_root = os.path.realpath(args.source)
    build_root = os.path.realpath(args.build)
    graph = read_graph(args.graph)
    gui_targets = set(filter(None, args.gui_targets.split(',')))
    widget_targets = set(filter(None, args.widget_targets.split(',')))
    by_file, by_dir = owners_of_files(graph, source_root)
    src_root = os.path.join(source_root, 'src')

    with open(os.path.join(build_root, 'compile_commands.json'), encoding='utf-8') as f:
        commands = json.load(f)

    problems = []
    objects = {}  # object file of a library under src/ -> its target

    def in_tree(path):
        return path.startswith(source_root + os.sep) and not path.startswith(build_root + os.sep)

    # Where each folder stands in the areas' order (NORVALK_AREAS).
    areas = [a for a in args.areas.split(',') if a]

    def rank(folder):
        rel = os.path.relpath(folder, src_root).replace(os.sep, '/')
        best = None
        for index, area in enumerate(areas):
            if rel == area or rel.startswith(area + '/'):
                if best is None or len(area) > len(areas[best]):
                    best = index
        if best is None:
            return None
        return best + (0.5 if rel == areas[best] + '/ui' else 0)

    # Translation units: their target from the object path, their include folders from the flags.
    pending = []  # (file, owning targets, include folders)
    for entry in commands:
        path = os.path.realpath(os.path.join(entry['directory'], entry['file']))
        if not in_tree(path):
            continue
        if 'arguments' in entry:
            command = ' '.join(entry['arguments'])
        else:
            command = entry['command']
        match = OUTPUT.search(command)
        target = match.group(1) if match else None
        output = OBJECT.search(command)
        if target in graph and graph[target]['type'] == 'STATIC_LIBRARY' and output and \
                graph[target]['dir'].startswith(src_root + os.sep):
            objects[os.path.normpath(os.path.join(entry['directory'], output.group(1)))] = target
        folders = []
        for folder in INCLUDE_FLAG.findall(command):
            folder = os.path.normpath(os.path.join(entry['directory'], folder))
            if in_tree(folder) or folder == source_root:
                folders.append(folder)
        if target is None:
            continue
        pending.append((path, {target}, tuple(folders)))

    # A library's sources lie in its own folder (resources aside), so the tree reads as the link
    # graph does.
    for name, info in sorted(graph.items()):
        if not info['type'].endswith('_LIBRARY') or not info['dir'].startswith(src_root + os.sep):
            continue
        for src in info['sources']:
            if '$<' in src or not src.endswith(('.cpp', '.cc', '.c', '.h')):
                continue
            path = os.path.normpath(src if os.path.isabs(src) else os.path.join(info['dir'], src))
            if in_tree(path) and os.path.commonpath([path, info['dir']]) != info['dir']:
                problems.append('%s compiles %s, which lies outside its folder %s' % (
                    name, os.path.relpath(path, source_root), os.path.relpath(info['dir'], source_root)))

    # A format this script no longer reads must not pass as a clean tree.
    if not pending or not any(name in graph for _, owners, _ in pending for name in owners):
        print('no translation unit of %s found in compile_commands.json with a known target'
              % source_root)
        return 1

    usage_cache = {}

    def reachable(target):
        if target not in usage_cache:
            usage_cache[target] = closure(graph, target, lambda info: info['usage']) | {target}
        return usage_cache[target]

    found = {}

    def is_file(path):
        if path not in found:
            found[path] = os.path.isfile(path)
        return found[path]

    checked = set()
    while pending:
        path, owners, folders = pending.pop()
        key = (path, frozenset(owners))
        if key in checked:
            continue
        checked.add(key)
        try:
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
        except OSError:
            continue
        for quote, name in INCLUDE.findall(text):
            candidates = ([os.path.dirname(path)] if quote == '"' else []) + list(folders)
            header = None
            for folder in candidates:
                candidate = os.path.normpath(os.path.join(folder, name))
                if is_file(candidate):
                    header = candidate
                    break
            if header is None or not in_tree(header):
                continue
            # Folder by folder, an include points down the areas' order, never up: then no
            # circle can span two folders.
            if path.startswith(src_root + os.sep) and header.startswith(src_root + os.sep):
                mine, theirs = rank(os.path.dirname(path)), rank(os.path.dirname(header))
                if mine is not None and theirs is not None and theirs > mine:
                    problems.append('%s includes %s, of a folder NORVALK_AREAS places after its own' % (
                        os.path.relpath(path, source_root), os.path.relpath(header, source_root)))
            header_targets = header_owners(header, by_file, by_dir, graph, src_root)
            if not header_targets:
                pending.append((header, owners, folders))
                continue
            for owner in owners:
                if not header_targets & reachable(owner):
                    problems.append('%s (%s) includes %s of %s, which %s does not link' % (
                        os.path.relpath(path, source_root), owner,
                        os.path.relpath(header, source_root), ', '.join(sorted(header_targets)),
                        owner))
            # A header's own includes answer to the header's target.
            pending.append((header, header_targets, folders))

    # A header's functions and classes are defined in the library it belongs to.
    built = {path: target for path, target in objects.items() if os.path.isfile(path)}
    headers = {path for path, _ in checked if path.startswith(src_root + os.sep) and path.endswith('.h')}
    problems.extend(check_declarations(
        headers, lambda header: header_owners(header, by_file, by_dir, graph, src_root), built, source_root))

    # Engine targets: every library under src/ outside a ui/ folder and the lists above.
    for name, info in sorted(graph.items()):
        if not info['type'].endswith('_LIBRARY') or info['type'] == 'INTERFACE_LIBRARY':
            continue
        folder = info['dir']
        if not folder.startswith(src_root + os.sep):
            continue
        if name in widget_targets or os.path.basename(folder) == 'ui':
            continue
        reached = closure(graph, name, lambda info: info['link'])
        forbidden = QT_WIDGETS if name in gui_targets else QT_GUI | QT_WIDGETS
        hit = sorted(reached & forbidden)
        if hit:
            problems.append('engine target %s links %s' % (name, ', '.join(hit)))

    # The areas' order: a library links only libraries of its own area or of areas listed
    # before it; an area's ui/ target comes right after the area.
    for name, info in sorted(graph.items()):
        if not info['type'].endswith('_LIBRARY') or not info['dir'].startswith(src_root + os.sep):
            continue
        mine = rank(info['dir'])
        for dep in sorted(info['direct']):
            if dep not in graph or not graph[dep]['dir'].startswith(src_root + os.sep):
                continue
            theirs = rank(graph[dep]['dir'])
            if mine is not None and theirs is not None and theirs > mine:
                problems.append('%s links %s, which NORVALK_AREAS places after it' % (name, dep))

    # No cycles between our own libraries, within an area too.
    ours = {name for name, info in graph.items()
            if info['type'].endswith('_LIBRARY') and info['dir'].startswith(src_root + os.sep)}
    state = {}
    for start in sorted(ours):
        if start in state:
            continue
        path, stack = [start], [iter(sorted(graph[start]['direct'] & ours))]
        state[start] = 'open'
        while stack:
            nxt = next(stack[-1], None)
            if nxt is None:
                state[path.pop()] = 'done'
                stack.pop()
            elif state.get(nxt) == 'open':
                cycle = path[path.index(nxt):] + [nxt]
                problems.append('link cycle: %s' % ' -> '.join(cycle))
            elif nxt not in state:
                state[nxt] = 'open'
                path.append(nxt)
                stack.append(iter(sorted(graph[nxt]['direct'] & ours)))

    for line in sorted(set(problems)):
        print(line)
    if problems:
        print('%d layering problem(s)' % len(set(problems)))
        return 1
    print('checked %d files against %d targets' % (len(checked), len(graph)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
