# -*- coding: utf-8 -*-

# What the modules of this collection share: the options every one of them
# takes, finding and running orvale, reading its JSON document and telling
# its failures.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os
import re

# The languages orvale takes for the provider module's messages.
LANGUAGES = ['1033', '1041', '1042', '2052', 'en', 'ja', 'ko', 'zh']

# A board as orvale names it: GPIB and its number (0 to 255).
BOARD_NAME = re.compile(r'GPIB(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\Z')

# orvale's exit statuses besides 1, an error.
EXIT_DONE = 0
EXIT_CHANGES_PENDING = 3


def common_argument_spec():
    """The options of the orvale_common documentation fragment."""
    return dict(
        store=dict(type='path'),
        orvale=dict(type='path', default='orvale'),
        module=dict(type='path'),
        lang=dict(type='str', choices=LANGUAGES),
    )


def find_orvale(module, program):
    """The program to run: `program` itself when it is a path, else the
    program of that name on PATH."""
    if os.sep in program:
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            module.fail_json(msg='orvale program %s is not an executable file' % program,
                             cmd=[program])
        return program
    return module.get_bin_path(program, required=True)


def global_options(params):
    """orvale's options before the command: the provider module and the
    language of its messages."""
    options = []
    if params.get('module'):
        options += ['--module', params['module']]
    if params.get('lang'):
        options += ['--lang', params['lang']]
    return options


def run_orvale(module, cmd):
    """Runs `cmd` without a shell; answers (exit status, the JSON document
    or None, standard output, standard error)."""
    # The arguments are final: paths were expanded by Ansible (type path),
    # board names and everything else go to orvale as they are.
    rc, stdout, stderr = module.run_command(cmd, expand_user_and_vars=False)
    try:
        document = json.loads(stdout)
    except ValueError:
        document = None
    if not isinstance(document, dict):
        document = None
    return rc, document, stdout, stderr


def failure_message(document, stderr, rc):
    """The provider module's message and status, or what orvale said."""
    message = (document or {}).get('message')
    if not message:
        message = stderr.strip() or 'orvale exited with status %d' % rc
    status = (document or {}).get('status') or {}
    if status.get('name') or status.get('value'):
        message = '%s (status %s %s)' % (message, status.get('name', ''), status.get('value', ''))
    return message


def fail_without_document(module, cmd, rc, stdout, stderr):
    module.fail_json(msg='orvale gave no JSON document: %s' % failure_message(None, stderr, rc),
                     cmd=cmd, exit_status=rc, stdout=stdout, stderr=stderr)
