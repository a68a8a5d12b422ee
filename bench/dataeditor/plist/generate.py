# Writes the benchmark inputs: about 20 MB of nested dictionaries holding every kind, in each
# form, a binary root of 100,000 entries and an XML file holding one 1 MiB data value.
import datetime, plistlib, sys

folder = sys.argv[1]
TARGET = 20 * 1024 * 1024

def entry(i):
    return {
        'name': 'entry %d caf\u00e9' % i, 'count': i * 7919 - 500000, 'ratio': i / 7.0,
        'when': datetime.datetime(1990 + i % 80, 1 + i % 12, 1 + i % 28, i % 24, i % 60),
        'flag': i % 2 == 0, 'blob': bytes((i + k) % 256 for k in range(24)),
        'tags': ['t%d' % (i % 13), i, i * 0.5, 'shared'],
        'child': {'depth': 1, 'inner': {'depth': 2, 'label': 'n%d' % i, 'list': [i, -i, []]}},
    }

def build(n):
    return {'k%07d' % i: entry(i) for i in range(n)}

for name, fmt in (('nested.bplist', plistlib.FMT_BINARY), ('nested.xml', plistlib.FMT_XML)):
    probe = len(plistlib.dumps(build(2000), fmt=fmt, sort_keys=False))
    n = int(2000 * TARGET / probe)
    with open('%s/%s' % (folder, name), 'wb') as f:
        f.write(plistlib.dumps(build(n), fmt=fmt, sort_keys=False))

wide = {'key %06d' % i: (i if i % 3 else 'value %d' % i) for i in range(100000)}
with open('%s/wide.bplist' % folder, 'wb') as f:
    f.write(plistlib.dumps(wide, fmt=plistlib.FMT_BINARY, sort_keys=False))

blob = bytes((i * 7919 + (i >> 8)) % 256 for i in range(1 << 20))
with open('%s/data.xml' % folder, 'wb') as f:
    f.write(plistlib.dumps({'blob': blob}, fmt=plistlib.FMT_XML))
