// Groups do not exist on Windows: nothing is declared beyond the types.
#pragma once
