# A peer whose imports the checker's own test looks up.
import json
import os.path

import h2.connection
import lumora_module_nobody_installs
from sibling import answer
