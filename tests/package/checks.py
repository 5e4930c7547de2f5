"""What the package tests share: their checks and summary line, the one
version of the project, commands run with their output kept, and
orvale's commands, options and exit statuses as its own help lists
them."""

import os
import re
import subprocess

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Failure(Exception):
    pass


class Checks:
    def __init__(self, name):
        self.name = name
        self.passed = 0
        self.failed = 0

    def run(self, name, body):
        try:
            body()
        except Failure as failure:
            self.failed += 1
            print('FAILED: %s: %s' % (name, failure), flush=True)
        else:
            self.passed += 1
            print('ok: %s' % name, flush=True)

    def summary(self, note=''):
        """Prints the line scripts/test counts; answers the exit status."""
        print('%s: %d passed, %d failed%s' % (self.name, self.passed, self.failed, note))
        return 0 if self.failed == 0 else 1


def expect(condition, what):
    if not condition:
        raise Failure(what)


def project_version():
    """The version of project(... VERSION x.y.z ...) in the top CMakeLists.txt."""
    with open(os.path.join(TOP, 'CMakeLists.txt')) as source:
        found = re.search(r'project\([^)]*\bVERSION\s+([0-9][0-9.]*)', source.read())
    if not found:
        raise Failure('no project(VERSION) in CMakeLists.txt')
    return found.group(1)


def run(cmd, expect_status=0, **options):
    """Runs `cmd`; answers (status, standard output, standard error). With
    `expect_status` (a number or a tuple of them, None for any) another
    status raises Failure with what the command printed."""
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, universal_newlines=True, **options)
    if expect_status is not None:
        allowed = expect_status if isinstance(expect_status, tuple) else (expect_status,)
        if done.returncode not in allowed:
            raise Failure('%s exited %d (expected %s):\n%s%s' % (
                ' '.join(cmd), done.returncode, ' or '.join(map(str, allowed)),
                done.stdout[-3000:], done.stderr[-3000:]))
    return done.returncode, done.stdout, done.stderr


def help_commands(help_text):
    """The subcommands that a CLI11 help lists under "Subcommands:"."""
    names = []
    listing = False
    for line in help_text.splitlines():
        if line.startswith('Subcommands:'):
            listing = True
            continue
        if listing:
            found = re.match(r'^  (\S+)\s', line)
            if not found:
                break
            names.append(found.group(1))
    return names


def help_options(help_text):
    """The options that a CLI11 help lists under "Options:", such as
    ['-h', '--help', '--store']."""
    options = []
    listing = False
    for line in help_text.splitlines():
        if line.startswith('Options:'):
            listing = True
            continue
        if listing:
            found = re.match(r'^  (-\S+)', line)
            if not found:
                break
            options += found.group(1).split(',')
    return options


def orvale_helps(orvale):
    """{command words: help text} for orvale and each of its commands, as
    `orvale [COMMAND...] --help` prints them; () is orvale itself. `orvale`
    is a command line (a list) that runs the program."""
    helps = {}

    def visit(words):
        _, text, _ = run(orvale + list(words) + ['--help'])
        helps[tuple(words)] = text
        for command in help_commands(text):
            visit(list(words) + [command])

    visit([])
    return helps


def orvale_interface(helps):
    """{command words: options} of orvale_helps' texts."""
    return {words: help_options(text) for words, text in helps.items()}


def help_exit_statuses(help_text):
    """The exit statuses that a help's "Exit status:" line names, such as
    {0, 1, 2}."""
    statuses = set()
    for line in help_text.splitlines():
        if line.startswith('Exit status:'):
            statuses |= {int(n) for n in re.findall(r'(?:^Exit status:|;)\s*(\d+)\b', line)}
    return statuses
