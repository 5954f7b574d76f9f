// Validates SARIF logs against the SARIF 2.1.0 JSON Schema that the SARIF
// SDK ships (draft 2020-12), with its formats checked:
//   node validate_sarif.js FILE...
// Prints each file's verdict; the exit status is 1 when any is invalid.
"use strict";
const fs = require("fs");
const path = require("path");
const Ajv2020 = require("ajv/dist/2020");
const addFormats = require("ajv-formats");

const schemaFile = path.join(__dirname, "node_modules", "@microsoft", "sarif-multitool-linux", "sarif-2.1.0.json");
const ajv = new Ajv2020({ allErrors: true, strict: false });
addFormats(ajv);
const validate = ajv.compile(JSON.parse(fs.readFileSync(schemaFile, "utf8")));

let invalid = 0;
for (const file of process.argv.slice(2)) {
  if (validate(JSON.parse(fs.readFileSync(file, "utf8")))) {
    console.log(`${file}: valid SARIF 2.1.0`);
  } else {
    invalid++;
    for (const e of validate.errors) console.log(`${file}: ${e.instancePath || "/"} ${e.message}`);
  }
}
process.exit(invalid ? 1 : 0);
