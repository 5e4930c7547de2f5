#!/usr/bin/env python3
"""The Debian package, as root: lintian, then dpkg -i, the demo's story
against the installed /usr/bin/orvale with its stores in a temporary
folder, the registry file, the manual page and the completion, and a
purge that leaves nothing of the package but the user's stores and
backups.

The package is installed into a throwaway root: an overlay of this
machine's own root (its dpkg database and libraries included) in a
private mount namespace, entered with chroot. Everything dpkg does lands
in memory and goes when the test ends, so the test neither disturbs this
machine nor an orvale installed on it.

  deb_test.py --deb build/packages/orvale_<version>_<arch>.deb

Ends with the line "package-deb: N passed, M failed"."""

import argparse
import gzip
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from checks import (Checks, Failure, expect, help_exit_statuses, orvale_helps,  # noqa: E402
                    orvale_interface, project_version, run)
import story  # noqa: E402

REGISTRY_FILE = '/etc/ksposix/HKEY_LOCAL_MACHINE.reg'
STATE_FOLDER = '/var/lib/orvale'
PROGRAM = '/usr/bin/orvale'
# The installed orvale's environment: root's, with the system's folders only.
ENVIRONMENT = ['PATH=/usr/sbin:/usr/bin:/sbin:/bin', 'HOME=/root', 'LANG=C.UTF-8']


class Root:
    """Commands in the throwaway root at `path`."""

    def __init__(self, path):
        self.path = path

    def host(self, path):
        """Where this process sees the root's `path`."""
        return os.path.join(self.path, path.lstrip('/'))

    def run(self, args, cwd='/', env=(), expect_status=0):
        cmd = ['chroot', self.path, '/usr/bin/env', '-i'] + ENVIRONMENT + list(env) + [
            '/bin/sh', '-c', 'cd "$0" && exec "$@"', cwd] + list(args)
        return run(cmd, expect_status=expect_status)

    def orvale(self, cwd, env=()):
        """orvale(*args, expect_status=0) in `cwd`, answering its output."""
        def call(*args, expect_status=0):
            _, out, err = self.run([PROGRAM] + list(args), cwd=cwd, env=env,
                                   expect_status=expect_status)
            return out + err
        return call

    def install(self, deb):
        """dpkg -i; answers the package's paths that were not there before."""
        _, out, _ = self.run(['dpkg-deb', '-c', deb])
        paths = [re.sub(r' -> .*$', '', line.split(None, 5)[5]).lstrip('.').rstrip('/') or '/'
                 for line in out.splitlines()]
        new = [p for p in paths if not os.path.lexists(self.host(p))]
        self.run(['dpkg', '-i', deb])
        return new

    def left(self, paths):
        """Those of `paths` that are there."""
        return [p for p in paths if os.path.lexists(self.host(p))]

    def installed(self):
        status, out, _ = self.run(['dpkg-query', '-W', '-f=${Status}', 'orvale'], expect_status=None)
        return status == 0 and out.strip() == 'install ok installed'

    def known(self):
        status, _, _ = self.run(['dpkg-query', '-W', 'orvale'], expect_status=None)
        return status == 0


def make_root(base):
    """Mounts the throwaway root in `base` (inside a private mount
    namespace): answers its path."""
    run(['mount', '-t', 'tmpfs', 'tmpfs', base])
    for name in ('upper', 'work', 'root'):
        os.mkdir(os.path.join(base, name))
    root = os.path.join(base, 'root')
    run(['mount', '-t', 'overlay', 'overlay', '-o',
         'lowerdir=/,upperdir=%s/upper,workdir=%s/work' % (base, base), root])
    for system in ('proc', 'sys', 'dev'):
        run(['mount', '--rbind', '/' + system, os.path.join(root, system)])
    return root


def manual_sections(shown):
    """{section title: its text} of a page as groff shows it; '' holds what
    came before the first title (groff's warnings)."""
    sections = {'': ''}
    title = ''
    for line in shown.splitlines(keepends=True):
        if re.match(r'^[A-Z][A-Z ]*$', line.rstrip('\n')):
            title = line.strip()
            sections[title] = ''
        elif not (title == '' and line.startswith('ORVALE(1)')):
            sections[title] += line
    sections[''] = sections[''].strip()
    return sections


def synopsis_lines(synopsis):
    """[(command words, options)] of each line of a synopsis, such as
    ({('system', 'add'), ('system', 'set')}, {'--number', ...}) for
    "orvale system add|set --number N ..."."""
    found = []
    for line in synopsis.splitlines():
        words = line.split()
        if not words or words[0] != 'orvale':
            continue
        path = [()]
        for word in words[1:]:
            if not re.match(r'^[a-z][a-z|]*$', word):
                break
            path = [p + (alternative,) for p in path for alternative in word.split('|')]
        options = set(re.findall(r'(?<![\w-])(--?[a-z][\w-]*)', line))
        found.append((set(path), options))
    return found


def lintian_checks(checks, deb):
    def lintian():
        status, out, err = run(['lintian', '--pedantic', '--display-info',
                                '--fail-on', 'error,warning', deb], expect_status=None)
        print(out, end='')
        tags = [line for line in out.splitlines() if re.match(r'^[EW]: ', line)]
        expect(status == 0 and not tags,
               'lintian reports errors or warnings (status %d):\n%s%s' % (status, out, err))
    checks.run('lintian reports no error and no warning', lintian)

    def control():
        _, fields, _ = run(['dpkg-deb', '-f', deb])
        version = project_version()
        expect(re.search(r'^Package: orvale$', fields, re.M), 'Package is not orvale:\n' + fields)
        expect(re.search(r'^Version: %s$' % re.escape(version), fields, re.M),
               'Version is not the project version %s:\n%s' % (version, fields))
        expect(os.path.basename(deb).startswith('orvale_%s_' % version),
               '%s does not carry the version %s' % (deb, version))
        depends = re.search(r'^Depends: (.*)$', fields, re.M)
        expect(depends and 'libc6' in depends.group(1) and 'libstdc++6' in depends.group(1),
               'the dependencies on the system libraries are not computed:\n' + fields)
        _, listing, _ = run(['dpkg-deb', '-I', deb])
        scripts = sorted(set(re.findall(r'\b(preinst|postinst|prerm|postrm|config)\b', listing)))
        expect(scripts == ['postrm'], 'maintainer scripts %r, not postrm alone' % scripts)
        _, conffiles, _ = run(['sh', '-c', 'dpkg-deb --ctrl-tarfile "$0" | tar -xO ./conffiles', deb])
        expect(conffiles.split() == [REGISTRY_FILE], 'conffiles: %r' % conffiles)
        with tempfile.TemporaryDirectory() as unpacked:
            run(['dpkg-deb', '-x', deb, unpacked])
            with gzip.open(os.path.join(unpacked, 'usr/share/doc/orvale/changelog.gz'), 'rt') as log:
                top = log.readline()
        expect(top.startswith('orvale (%s) ' % version),
               'the changelog\'s newest entry is not %s: %s' % (version, top))
    checks.run('the control fields: one version, computed dependencies, one maintainer script, '
               'the registry file a conffile', control)


def installed_checks(checks, root, version):
    private = {}

    def program():
        target = os.path.realpath(root.host(PROGRAM))
        expect(os.path.islink(root.host(PROGRAM)), PROGRAM + ' is not a symbolic link')
        folder = os.path.dirname(target)
        inside = '/' + os.path.relpath(folder, root.path)
        expect(re.match(r'^/usr/lib/(.+/)?orvale$', inside), 'the private folder is %s' % inside)
        for name in ('orvale', 'ksGPIBpc.pce', 'ksGPIBpcjpn.dll', 'ksGPIBpckor.dll',
                     'ksGPIBpcchs.dll', 'brivtel.dll', 'kspalu.dll', 'ovsstore.dll',
                     'libwinposix.so', 'ovs/ovs.dll', 'ovs/ovsutils.dll'):
            expect(os.path.isfile(os.path.join(folder, name)), '%s/%s is missing' % (inside, name))
        private['folder'] = inside
        # The provider as it registers: the one version, and the module
        # in the private folder.
        printed = 'orvale %s\nprovider KS-488.2 %s (%s/ksGPIBpc.pce)\n' % (version, version, inside)
        for args in (['--version'], ['version']):
            _, out, _ = root.run([PROGRAM] + args, cwd='/tmp')
            expect(out == printed, 'orvale %s printed %r, not %r' % (args[0], out, printed))
    checks.run('/usr/bin/orvale links to the private folder, which holds the module, its '
               'satellites and libraries; --version and version print the version and the '
               'installed module', program)

    def registry():
        _, conffiles, _ = root.run(['dpkg-query', '-W', '-f=${Conffiles}', 'orvale'])
        expect(REGISTRY_FILE in conffiles, 'dpkg does not list %s as a conffile' % REGISTRY_FILE)
        info = os.stat(root.host(REGISTRY_FILE))
        expect(info.st_uid == 0 and stat.S_IMODE(info.st_mode) == 0o644,
               '%s is owned by %d with mode %o' % (REGISTRY_FILE, info.st_uid,
                                                   stat.S_IMODE(info.st_mode)))
        with open(root.host(REGISTRY_FILE)) as source:
            text = source.read()
        section = re.search(r'^\[Software\\Kestrune\\Orvale\]\n"SelfRegisteredOvsPath"="([^"]*)"$',
                            text, re.M)
        expect(section, '%s names no services folder:\n%s' % (REGISTRY_FILE, text))
        folder = section.group(1)
        expect(folder == private['folder'] + '/ovs/',
               'SelfRegisteredOvsPath is %r, not %r' % (folder, private['folder'] + '/ovs/'))
        expect(os.path.isfile(root.host(folder + 'ovs.dll')), folder + 'ovs.dll is missing')
        state = os.stat(root.host(STATE_FOLDER))
        expect(stat.S_ISDIR(state.st_mode) and state.st_uid == 0,
               STATE_FOLDER + ' is not a folder of root\'s')
    checks.run('the registry file is a root-owned 0644 conffile naming the installed services '
               'folder; ' + STATE_FOLDER + ' is made', registry)

    helps = {}
    interface = {}

    def manual():
        helps.update(orvale_helps(['chroot', root.path, '/usr/bin/env', '-i'] + ENVIRONMENT +
                                  [PROGRAM]))
        interface.update(orvale_interface(helps))
        # The page as man shows it, each synopsis on one line.
        _, shown, _ = root.run(['sh', '-c', 'zcat /usr/share/man/man1/orvale.1.gz | '
                                'groff -man -Tascii -rLL=400n -P-cbou -ww -z 2>&1; '
                                'zcat /usr/share/man/man1/orvale.1.gz | '
                                'groff -man -Tascii -rLL=400n -P-cbou'])
        sections = manual_sections(shown)
        expect(sections.get('') == '', 'groff warns of the page:\n' + sections.get('', shown))
        wrong = []
        synopses = synopsis_lines(sections.get('SYNOPSIS', ''))
        described = '\n'.join(text for name, text in sections.items() if name != 'SYNOPSIS')
        for words, options in sorted(interface.items()):
            if any(w[:-1] == words for w in interface):
                continue  # a group such as "system": its commands have the synopses
            lines = [o for w, o in synopses if words in w]
            if not lines:
                wrong.append('no synopsis of orvale %s' % ' '.join(words))
            given = set().union(set(), *lines)
            wanted = set(options) - ({'-h', '--help'} if words else set())
            if wanted - given:
                wrong.append('the synopsis of orvale %s lacks %s'
                             % (' '.join(words), ' '.join(sorted(wanted - given))))
            for option in options:
                if not re.search(r'(?<![\w-])%s(?![\w-])' % re.escape(option), described):
                    wrong.append('orvale %s %s is not described' % (' '.join(words), option))
        statuses = set().union(*[help_exit_statuses(text) for text in helps.values()])
        listed = {int(n) for n in re.findall(r'^ {7}(\d+) ', sections.get('EXIT STATUS', ''), re.M)}
        if statuses - listed:
            wrong.append('EXIT STATUS lacks %r' % sorted(statuses - listed))
        for name in sorted({v for text in helps.values() for v in re.findall(r'\$(\w+)', text)}):
            if not re.search(r'^ {7}%s\b' % name, sections.get('ENVIRONMENT', ''), re.M):
                wrong.append('ENVIRONMENT lacks %s' % name)
        for path in sorted({p for text in helps.values()
                            for p in re.findall(r'(?<![\w.])(/[\w./-]*\w)', text)}):
            if not re.search(r'^ {7}%s\b' % re.escape(path), sections.get('FILES', ''), re.M):
                wrong.append('FILES lacks %s' % path)
        if private['folder'] not in sections.get('FILES', ''):
            wrong.append('FILES does not name ' + private['folder'])
        expect(not wrong, '; '.join(wrong))
    checks.run('the manual page orvale(1): a synopsis of each command with every option of its '
               'help, each option described, every exit status, variable and file of the help, '
               'and no warning from groff', manual)

    def completion():
        script = '/usr/share/bash-completion/completions/orvale'
        expect(os.path.isfile(root.host(script)), script + ' is missing')
        work = tempfile.mkdtemp(prefix='orvale-completion-', dir=root.host('/tmp'))
        inside = '/tmp/' + os.path.basename(work)
        for name in ('station one.kce', 'station.kce'):
            open(os.path.join(work, name), 'w').close()

        def complete(*words):
            code = ('. %s; COMP_WORDS=(%s); COMP_CWORD=%d; _orvale; printf "%%s\\n" "${COMPREPLY[@]}"'
                    % (script, ' '.join("'%s'" % w for w in words), len(words) - 1))
            _, out, _ = root.run(['bash', '-c', code], cwd=inside)
            return {line for line in out.split('\n') if line}

        _, out, _ = root.run(['bash', '-c', '. %s; complete -p orvale' % script])
        expect('-F _orvale' in out, 'the script registers no completion: ' + out)
        wrong = []
        # The commands after orvale, after system and after help; every
        # option of each command after "-".
        for words, options in sorted(interface.items()):
            commands = {w[-1] for w in interface if len(w) == len(words) + 1 and w[:-1] == words}
            if commands:
                for before in (('orvale',), ('orvale', 'help')):
                    got = complete(*before, *words, '')
                    if not commands <= got:
                        wrong.append('%s: %r lacks %r' % (' '.join(before + words), sorted(got),
                                                          sorted(commands - got)))
            expected = {o for o in options if o not in ('-h',)} - ({'--version'} if words else set())
            got = complete('orvale', *words, '-')
            if not expected <= got:
                wrong.append('orvale %s -: lacks %r' % (' '.join(words), sorted(expected - got)))
        places = {'system', 'station one.kce', 'station.kce'}
        cases = [
            (('orvale', 'im'), {'import'}),
            (('orvale', '-q', 'sh'), {'show'}),
            (('orvale', '--module', 'other.pce', 'he'), {'help'}),
            (('orvale', 'help', 'sy'), {'system'}),
            (('orvale', 'help', 'system', 'r'), {'remove'}),
            (('orvale', 'import', '--d'), {'--dry-run'}),
            (('orvale', 'import', 'sta'), {'station one.kce', 'station.kce'}),
            (('orvale', 'import', 'station.kce', '--map', 'GPIB0=GPIB2', ''), set()),
            (('orvale', 'import', '--map', ''), set()),
            (('orvale', 'import', '--map', 'GPIB0=GPIB2', 'sta'), {'station one.kce', 'station.kce'}),
            (('orvale', 'import', '--map', 'GPIB0=GPIB2', 'GPIB1=none', '--skip', 'GPIB4', 'GPIB5',
              'sta'), {'station one.kce', 'station.kce'}),
            (('orvale', 'system', 'remove', '--n'), {'--number'}),
            (('orvale', '--lang', 'j'), {'ja'}),
            (('orvale', 'export', '--from', 'sy'), {'system'}),
            (('orvale', 'export', '--keep', ''), set()),
            (('orvale', 'show', '--store', 'x.json', '--j'), {'--json'}),
            (('orvale', 'show', ''), places),
            (('orvale', 'show', 'station.kce', ''), set()),
            (('orvale', 'diff', ''), places),
            (('orvale', 'diff', 'station.kce', '--by-number', ''), places),
            (('orvale', 'diff', 'station.kce', 'system', ''), set()),
        ]
        for words, expected in cases:
            got = complete(*words)
            if got != expected:
                wrong.append('%s: %r, not %r' % (' '.join(words), sorted(got), sorted(expected)))
        got = complete('orvale', 'system', 'remove', '--')
        if '--name' in got:
            wrong.append('system remove offers --name')
        expect(not wrong, '; '.join(wrong))
    checks.run('bash completion completes the commands (also after help), each command\'s options '
               'of orvale --help, places, and file names with blanks whole', completion)

    def demo():
        folder = tempfile.mkdtemp(prefix='orvale-story-', dir=root.host('/tmp'))
        inside = '/tmp/' + os.path.basename(folder)
        story.whole_story(root.orvale(inside, env=['TMPDIR=' + inside]), folder)
    checks.run('the demo\'s story runs against /usr/bin/orvale with its stores in a temporary '
               'folder', demo)

    def no_private_registry():
        folder = tempfile.mkdtemp(prefix='orvale-trace-', dir=root.host('/tmp'))
        os.chmod(folder, 0o777)
        inside = '/tmp/' + os.path.basename(folder)
        # As root, and as a user who is not.
        for who, prefix in (('root', []),
                            ('nobody', ['setpriv', '--reuid=nobody', '--regid=nogroup',
                                        '--clear-groups'])):
            store = '%s/%s.json' % (inside, who)
            root.run(prefix + [PROGRAM, 'system', 'add', '--store', store, '--number', '0',
                               '--name', 'Traced'], cwd=inside)
            trace = '%s/%s.trace' % (inside, who)
            root.run(['strace', '-f', '-qq', '-e', 'trace=openat', '-o', trace] + prefix +
                     [PROGRAM, 'export', '--store', store, '--to', '%s/%s.kce' % (inside, who)],
                     cwd=inside, env=['TMPDIR=' + inside])
            with open(root.host(trace)) as source:
                calls = source.read()
            # A registry of its own would be a file it writes and then
            # reads in place of the machine's.
            registries = set(re.findall(r'"([^"]*\.reg)"', calls))
            expect(registries == {REGISTRY_FILE},
                   'orvale as %s opened the registry files %r' % (who, sorted(registries)))
            written = re.findall(r'"([^"]*\.reg)", [^)]*O_CREAT', calls)
            expect(not written, 'orvale as %s wrote the registry files %r' % (who, written))
            expect('"%s/ovs/ovs.dll"' % private['folder'] in calls,
                   'orvale as %s did not load %s/ovs/ovs.dll' % (who, private['folder']))
    checks.run('the installed orvale reads the machine\'s registry file, as root and as nobody, '
               'and makes no registry of its own', no_private_registry)


def purge_leaves_nothing(checks, root, deb):
    def body():
        added = root.install(deb)
        expect(STATE_FOLDER in added and REGISTRY_FILE in added, 'dpkg -i made %r' % added)
        root.run([PROGRAM, '--version'])
        root.run(['dpkg', '--purge', 'orvale'])
        expect(not root.known(), 'dpkg still knows orvale after the purge')
        left = root.left(added)
        expect(not left, 'the purge left %r' % left)
    checks.run('purging an installation whose stores lie elsewhere leaves nothing of it', body)


def purge_keeps_user_data(checks, root, deb):
    def body():
        added = root.install(deb)
        work = tempfile.mkdtemp(prefix='orvale-default-', dir=root.host('/tmp'))
        inside = '/tmp/' + os.path.basename(work)
        orvale = root.orvale(inside, env=['TMPDIR=' + inside])
        # The live system's default store, /var/lib/orvale/system.json.
        for board in story.STATION_ONE:
            orvale('system', 'add', '--store', 'station1.json', *board)
        orvale('export', '--store', 'station1.json', '--to', 'station.kce')
        for board in story.STATION_TWO:
            orvale('system', 'add', *board)
        orvale('import', 'station.kce', '--yes')
        state = root.host(STATE_FOLDER)
        backups = sorted(os.listdir(os.path.join(state, 'backups')))
        expect(backups and all(b.startswith('system-') for b in backups),
               'the import kept no backup in %s/backups: %r' % (STATE_FOLDER, backups))
        with open(os.path.join(state, 'system.json'), 'rb') as source:
            store = source.read()
        expect(any(name.endswith('.lock') for name in os.listdir(state)),
               'orvale left no lock file in %s to take away' % STATE_FOLDER)
        root.run(['dpkg', '--purge', 'orvale'])
        expect(not root.known(), 'dpkg still knows orvale after the purge')
        left = root.left(added)
        expect(left == [STATE_FOLDER], 'the purge left %r' % left)
        expect(sorted(os.listdir(state)) == ['backups', 'system.json'],
               '%s holds %r after the purge, not the store and its backups'
               % (STATE_FOLDER, sorted(os.listdir(state))))
        expect(sorted(os.listdir(os.path.join(state, 'backups'))) == backups,
               'the purge changed the backups')
        with open(os.path.join(state, 'system.json'), 'rb') as source:
            expect(source.read() == store, 'the purge changed the store')
    checks.run('purging leaves the stores and backups in %s and takes the lock files away'
               % STATE_FOLDER, body)


def conffile_kept(checks, root, deb):
    def body():
        root.install(deb)
        work = tempfile.mkdtemp(prefix='orvale-policy-', dir=root.host('/tmp'))
        os.chmod(work, 0o777)
        inside = '/tmp/' + os.path.basename(work)
        orvale = root.orvale(inside, env=['TMPDIR=' + inside])
        for board in story.STATION_ONE:
            orvale('system', 'add', '--store', 'station1.json', *board)
        orvale('export', '--store', 'station1.json', '--to', 'station.kce')
        for board in story.STATION_TWO:
            orvale('system', 'add', '--store', 'station2.json', *board)
        for name in os.listdir(work):
            os.chmod(os.path.join(work, name), 0o666)
        nobody = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', PROGRAM,
                  'import', 'station.kce', '--store', 'station2.json', '--yes', '--no-backup']
        _, out, err = root.run(nobody, cwd=inside, expect_status=1)
        expect('PC_E_ACCESS' in out + err, 'a refusal without PC_E_ACCESS:\n' + out + err)
        # The administrator allows imports by users who are not root.
        with open(root.host(REGISTRY_FILE), 'a') as registry:
            registry.write('\n[SOFTWARE\\Kestrune\\KS-488.2M]\n"RequireAdminToModifyOVS"=dword:00000000\n')
        root.run(['dpkg', '-i', deb])
        with open(root.host(REGISTRY_FILE)) as registry:
            expect('"RequireAdminToModifyOVS"=dword:00000000' in registry.read(),
                   'reinstalling the package undid the administrator\'s change')
        root.run(nobody, cwd=inside)
        root.run(['dpkg', '--purge', 'orvale'])
        expect(not os.path.lexists(root.host(REGISTRY_FILE)), 'the purge left the changed conffile')
    checks.run('the administrator\'s policy in the conffile lets other users import, survives a '
               'reinstall and goes with the purge', body)


def inside(deb, base):
    checks = Checks('package-deb')
    lintian_checks(checks, deb)
    try:
        root = Root(make_root(base))
    except Failure as failure:
        print('FAILED: a throwaway root (an overlay of this machine\'s root): %s' % failure)
        checks.failed += 1
        return checks.summary()
    # This machine's own orvale and state stay out of the throwaway root.
    if root.known():
        root.run(['dpkg', '--purge', 'orvale'])
    shutil.rmtree(root.host(STATE_FOLDER), ignore_errors=True)
    if os.path.lexists(root.host(REGISTRY_FILE)):
        os.remove(root.host(REGISTRY_FILE))
    copy = root.host('/tmp/' + os.path.basename(deb))
    shutil.copy(deb, copy)
    package = '/tmp/' + os.path.basename(deb)

    def install():
        root.run(['dpkg', '-i', package])
        expect(root.installed(), 'dpkg does not report orvale installed')
    checks.run('dpkg -i installs the package', install)
    if root.installed():
        installed_checks(checks, root, project_version())
        root.run(['dpkg', '--purge', 'orvale'])
    purge_leaves_nothing(checks, root, package)
    purge_keeps_user_data(checks, root, package)
    conffile_kept(checks, root, package)
    return checks.summary()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--deb', required=True)
    parser.add_argument('--inside', help=argparse.SUPPRESS)
    args = parser.parse_args()
    deb = os.path.abspath(args.deb)
    if args.inside:
        return inside(deb, args.inside)
    if os.geteuid() != 0:
        print('package-deb: skipped: installing the package needs root')
        print('package-deb: 0 passed, 0 failed')
        return 0
    if not os.path.isfile(deb):
        print('FAILED: %s is not built' % deb)
        print('package-deb: 0 passed, 1 failed')
        return 1
    base = tempfile.mkdtemp(prefix='orvale-deb-test-')
    try:
        done = subprocess.run(['unshare', '--mount', '--propagation', 'private',
                               sys.executable, os.path.abspath(__file__), '--deb', deb,
                               '--inside', base])
    finally:
        os.rmdir(base)
    return done.returncode


if __name__ == '__main__':
    sys.exit(main())
