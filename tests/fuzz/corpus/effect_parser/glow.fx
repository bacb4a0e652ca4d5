/* Additive glow for shots and explosions: no lighting, no depth writes,
   the texture added onto what is behind it. */
texture tex0 < string name = "glow.tga"; >;

technique Glow
{
    pass P0
    {
        Lighting = FALSE;
        ZWriteEnable = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend = SRCALPHA;
        DestBlend = ONE;
        CullMode = NONE;
        Texture[0] = (tex0);
        ColorOp[0] = MODULATE;
        ColorArg1[0] = TEXTURE;
        ColorArg2[0] = DIFFUSE;
        AlphaOp[0] = MODULATE;
        AlphaArg1[0] = TEXTURE;
        AlphaArg2[0] = DIFFUSE;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;
    }
}
