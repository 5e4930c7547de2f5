# -*- coding: utf-8 -*-

# The options that every module of the collection passes on to orvale.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  store:
    description:
    - The live system's store file on the managed station. When left out,
      orvale uses the C(ORVALE_STORE) environment setting, else its
      machine-wide default (C(/var/lib/orvale/system.json)).
    - Like every path of the collection's modules, C(~) and C($VARIABLE) in it
      are expanded on the station.
    type: path
  orvale:
    description:
    - The host program on the managed station, as a path (C(~) and
      C($VARIABLE) expanded) or as a name looked up on C(PATH).
    type: path
    default: orvale
  module:
    description:
    - Path of the provider module that orvale loads. When left out, orvale
      loads the one installed beside it.
    type: path
  lang:
    description:
    - Language of the provider module's messages, passed as C(--lang), a
      language identifier or its short name (quote the identifiers, for
      example C("1041"), so that they stay texts). When left out, orvale
      takes it from the station's environment.
    type: str
    choices: ['1033', '1041', '1042', '2052', en, ja, ko, zh]
requirements:
- orvale and the provider module installed on the managed station (the
  collection's role C(kestrune.gpib.orvale) installs them from orvale's
  Debian package)
'''
